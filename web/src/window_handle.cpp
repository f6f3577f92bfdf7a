// Window handles: a window by label, whose operations the main thread carries out.
#include "framework_impl.hpp"

namespace marnox::web {

Status<> WindowHandle::show() const { return fw_->show_window(label_); }
Status<> WindowHandle::unminimize() const { return fw_->unminimize_window(label_); }
Status<> WindowHandle::set_focus() const { return fw_->focus_window(label_); }
Status<> WindowHandle::request_user_attention(bool critical) const {
  return fw_->request_user_attention(label_, critical);
}
Status<> WindowHandle::destroy() const { return fw_->destroy_window(label_); }

// The framework's side of the handles: each operation posted to the main thread.
Status<> Framework::show_window(std::string_view l) { return impl_->post_window_op(l, WindowOp::Show); }
Status<> Framework::unminimize_window(std::string_view l) { return impl_->post_window_op(l, WindowOp::Unminimize); }
Status<> Framework::focus_window(std::string_view l) { return impl_->post_window_op(l, WindowOp::Focus); }
Status<> Framework::request_user_attention(std::string_view l, bool critical) {
  return impl_->post_window_op(l, critical ? WindowOp::AttentionCritical : WindowOp::Attention);
}
Status<> Framework::destroy_window(std::string_view l) { return impl_->post_window_op(l, WindowOp::Destroy); }

}  // namespace marnox::web
