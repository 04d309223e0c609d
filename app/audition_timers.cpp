/*
 * Backs the audition's start and kill callbacks with Qt timers, created on first use and kept for
 * reuse; both callbacks capture this object, so it must outlive them.
 */
#include "app/audition_timers.h"

namespace melodar::app {

AuditionTimers QtAuditionTimers::Bind(std::function<void(int id)> note_off) {
  return {[this, note_off](int id, uint32_t ms) {
            auto& t = timers_[id];
            if (!t) {
              t = std::make_unique<QTimer>();
              t->setSingleShot(true);
              QObject::connect(t.get(), &QTimer::timeout, [note_off, id] { note_off(id); });
            }
            t->start(static_cast<int>(ms));
          },
          [this](int id) {
            if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
          }};
}

}  // namespace melodar::app
