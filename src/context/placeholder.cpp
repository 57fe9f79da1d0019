// Placeholder until the application context lands.
