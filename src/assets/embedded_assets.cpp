// Placeholder until the generated asset table lands.
