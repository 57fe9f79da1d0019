// Placeholder until the GTK backend lands.
