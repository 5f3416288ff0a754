// Placeholder until the effect lands.
