// Linked with every object of one client library and nothing above it: the program builds only
// while that library calls nothing of a higher one.
int main() { return 0; }
