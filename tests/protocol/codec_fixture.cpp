#include "codec_fixture.hpp"

#include "marnox/protocol/codec_impl.hpp"

MARNOX_CODEC_INSTANTIATE(codec_test::Message)
MARNOX_ENVELOPE_INSTANTIATE(codec_test::Message)
MARNOX_CODEC_INSTANTIATE(codec_test::ClientKind)
MARNOX_CODEC_INSTANTIATE(codec_test::Notice)
MARNOX_CODEC_INSTANTIATE(codec_test::UpdateTask)
MARNOX_CODEC_INSTANTIATE(codec_test::RenderView)
MARNOX_CODEC_INSTANTIATE(codec_test::PtyInput)
MARNOX_CODEC_INSTANTIATE(codec_test::Profile)
MARNOX_CODEC_INSTANTIATE(codec_test::Level)
MARNOX_CODEC_INSTANTIATE(codec_test::Numbers)
MARNOX_CODEC_INSTANTIATE(codec_test::Typed)
MARNOX_CODEC_INSTANTIATE(codec_test::FsChunk)
MARNOX_CODEC_INSTANTIATE(codec_test::ErrorMsg)
MARNOX_CODEC_INSTANTIATE(codec_test::Output)
MARNOX_CODEC_INSTANTIATE(codec_test::AuthResult)
MARNOX_CODEC_INSTANTIATE(codec_test::ClusterConfig)
