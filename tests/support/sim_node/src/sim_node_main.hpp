#pragma once
// The sim-node program's main, compiled with the node: a main that declared the node itself
// parsed every domain's records and the protocol's messages for a dozen calls.
namespace marnox::testsupport {

// Reads the options in `argv`, runs the node until stdin ends and returns the exit status.
int sim_node_main(int argc, char** argv);

}  // namespace marnox::testsupport
