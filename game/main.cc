// Placeholder until the run is built.
int main() { return 0; }
