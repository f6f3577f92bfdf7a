#pragma once
// The ids the tests write their cases with, each spelled out once. A case whose point is the
// spelling itself (a malformed id, one in capitals that must come back folded) writes its
// literal where it stands.

namespace marnox::testsupport {

// Two ids as random as a node's, and the other spellings of them that a command reads.
namespace node_ids {
inline constexpr const char* kA = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";
inline constexpr const char* kAUpper = "6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB";
inline constexpr const char* kASimple = "6f1c2d3e4a5b4c6d8e7f0123456789ab";
inline constexpr const char* kB = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
inline constexpr const char* kBUpper = "0A1B2C3D-4E5F-4A6B-9C7D-8E9FA0B1C2D3";
}  // namespace node_ids

// Two ids whose digits tell them apart in every spelling a case writes them in.
namespace digit_ids {
inline constexpr const char* kA = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kB = "22222222-2222-4222-8222-222222222222";
}  // namespace digit_ids

// An id whose bytes count from 0x00 up to 0xff in steps of 0x11, so that a frame built from
// its bytes shows each one where it belongs.
inline constexpr const char* kCountingId = "00112233-4455-6677-8899-aabbccddeeff";

// The simulated node's own id, as its status reports it.
inline constexpr const char* kSimNodeId = "5d0c7d2e-1b7a-4c1e-9f3a-2a8b9c0d1e2f";

// The demo project's id: its last digit is a letter, so that its spelling in capitals differs.
inline constexpr const char* kProjectId = "00000000-0000-4000-8000-00000000000a";
inline constexpr const char* kProjectIdUpper = "00000000-0000-4000-8000-00000000000A";

}  // namespace marnox::testsupport
