# Included by host/CMakeLists.txt on Windows: turns target zq_visual into the real DLL.
#   - exports: the .def file, six names at ordinals 1 to 6, nothing else;
#   - DllMain, which creates and destroys the module's events;
#   - the pictures as resources (language 1031), for those picture files that exist so far;
#   - a static C and C++ runtime (the toolchain's link flags), so only system DLLs are needed.
set(ZQ_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/windows)

target_sources(zq_visual PRIVATE
  ${ZQ_WINDOWS_DIR}/dll_main.cpp
  ${ZQ_WINDOWS_DIR}/zq_visual.def)
set_target_properties(zq_visual PROPERTIES PREFIX "" OUTPUT_NAME zq_visual)
# Only what the .def file names is exported; the static runtimes export nothing by accident.
target_link_options(zq_visual PRIVATE -Wl,--exclude-all-symbols -Wl,--no-undefined)

# The pictures: type, identifier, file under resources/.
set(ZQ_MODULE_PICTURES
  BITMAP:1001:bitmap_1001.bmp
  BITMAP:1002:bitmap_1002.bmp
  BITMAP:1003:bitmap_1003.bmp
  BITMAP:1005:bitmap_1005.bmp
  BITMAP:1009:bitmap_1009.bmp
  TGA:1007:tga_1007.tga)
set(ZQ_RESOURCE_LINES "")
set(ZQ_RESOURCE_FILES "")
foreach(picture IN LISTS ZQ_MODULE_PICTURES)
  string(REPLACE ":" ";" fields "${picture}")
  list(GET fields 0 type)
  list(GET fields 1 id)
  list(GET fields 2 file)
  set(path ${PROJECT_SOURCE_DIR}/resources/${file})
  if(EXISTS ${path})
    string(APPEND ZQ_RESOURCE_LINES "${id} ${type} \"${path}\"\n")
    list(APPEND ZQ_RESOURCE_FILES ${path})
  endif()
endforeach()
# A picture that appears later must reach the .rc: configure again when the folder changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources)
if(ZQ_RESOURCE_FILES)
  enable_language(RC)
  configure_file(${ZQ_WINDOWS_DIR}/module_resources.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/module_resources.rc @ONLY)
  target_sources(zq_visual PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/module_resources.rc)
  # A changed picture rebuilds the resources.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/module_resources.rc PROPERTIES
    OBJECT_DEPENDS "${ZQ_RESOURCE_FILES}")
endif()
