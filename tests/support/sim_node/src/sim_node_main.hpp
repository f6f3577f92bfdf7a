#pragma once
// The sim-node program's main, defined with the node (sim_node_main.cpp).
namespace marnox::testsupport {

// Reads the options in `argv`, runs the node until stdin ends and returns the exit status.
int sim_node_main(int argc, char** argv);

}  // namespace marnox::testsupport
