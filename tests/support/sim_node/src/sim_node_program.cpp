// sim-node: the simulated node as a process (sim_node_main.cpp says how it is driven).
#include "sim_node_main.hpp"

int main(int argc, char** argv) { return marnox::testsupport::sim_node_main(argc, argv); }
