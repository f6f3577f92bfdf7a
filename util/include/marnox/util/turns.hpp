#pragma once
// How long the kernel lets the calling thread run before another takes its core.
namespace marnox::util {

// For a thread a keystroke passes on its way to the node (the window loop's, the links'
// socket thread): asks the kernel for short turns. Woken while the cores are busy with
// output (decoding a flood, handing it on), such a thread takes a core within a fraction of
// a millisecond instead of after the running thread's whole turn of about 3 ms. It gets no
// more of the processor than before, only sooner and in shorter pieces, and any user may
// ask it. Threads the caller starts afterwards take the ordinary turns. A kernel without
// the request (before Linux 6.12) ignores it; false only when the kernel refused it.
bool ask_for_short_turns();

}  // namespace marnox::util
