#pragma once
// The payload of "kolm:output", written from an output frame's bytes in one pass: the
// reader's one escape of what a node sends into the pages. On its own so that the fuzz
// targets can reach it without the link.
#include <cstdint>
#include <string>
#include <string_view>

#include "marnox/protocol/codec_types.hpp"
#include "marnox/web/event_batch.hpp"

namespace marnox::app::ws {

// The payload of "kolm:output": {"data","seq","session_id"}.
std::string output_event_json(std::string_view data, std::uint64_t seq, const protocol::Uuid& session);

// Appends "kolm:output" for one output frame to `batch`, checking that the payload is UTF-8
// while it is escaped, in one pass from the frame's bytes: as boost::json writes it (Json),
// or with every character outside ASCII as an escape (Page). A frame that is no output
// frame or whose payload is not UTF-8 as a whole leaves the batch unchanged.
enum class OutputFrame { Appended, NotOutput, NotUtf8 };
OutputFrame append_output_event(web::EventBatch& batch, std::string_view frame,
                                web::EventBatch::Form form = web::EventBatch::Form::Json);

}  // namespace marnox::app::ws
