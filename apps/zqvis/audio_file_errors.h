// What to tell a user whose audio file libsndfile cannot read, or reads only in part: what is
// wrong with the file, in place of what the library's error codes mean (it reports a damaged
// MP3 as a file that does not exist).
#pragma once

#include <string>

// Why `path`, which exists, did not open; `libraryText` is libsndfile's own message.
std::string AudioOpenFailure(const std::string& path, const std::string& libraryText);

// Why decoding stopped with an error after `decodedFrames` of the `headerFrames` the file's
// header gives (0 or less: unknown).
std::string AudioDecodeFailure(const std::string& path, long long decodedFrames, long long headerFrames, int sampleRate,
                               const std::string& libraryText);

// A warning when the decoder ended well before the length the header gives (a truncated or
// damaged file); empty when the two agree.
std::string AudioShortfallWarning(const std::string& path, long long decodedFrames, long long headerFrames,
                                  int sampleRate);
