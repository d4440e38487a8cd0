#include "tarvo/backend/backend_reference_timer.h"

#include "tarvo/backend/backend_message.h"

namespace tarvo {

void BackendReferenceTimer::start() { channel_->send(BackendMessage::encode(ReferenceTimerStartMessage())); }

void BackendReferenceTimer::stop() { channel_->send(BackendMessage::encode(ReferenceTimerStopMessage())); }

}  // namespace tarvo
