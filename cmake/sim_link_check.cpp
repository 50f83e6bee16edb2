// The process entry of sim_link_check (cmake/layers.cmake): the executable
// exists to be linked, never to be run.
int main() { return 0; }
