/*
 * Lists, opens and drives MIDI ports through the ALSA sequencer. The backend keeps one client just
 * for listing, while each opened port gets a client of its own, which the port object owns and
 * closes. Output goes out directly on the caller's thread; input is read by a thread that sleeps
 * in poll and hands short messages to the callback. An index passed to OpenOutput or OpenInput is
 * looked up in a fresh listing, so it fits an earlier list of names only while the ports have not
 * changed.
 */
#include "platform/midi/alsa_backend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/midi/alsa_event.h"
#include "platform/midi/midi_message.h"

namespace melodar::platform {

namespace {
constexpr const char* kClientName = "MelodarView";

// Returns null when the device node is missing or the open fails; on success the caller must close
// the handle.
snd_seq_t* OpenClient(int mode) {
  if (access("/dev/snd/seq", F_OK) != 0) return nullptr;
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", mode, 0) < 0) return nullptr;
  snd_seq_set_client_name(seq, kClientName);
  return seq;
}

// Takes over the sequencer handle and closes it when destroyed.
class AlsaOutPort final : public MidiOutPort {
 public:
  AlsaOutPort(snd_seq_t* seq, int port) : seq_(seq), port_(port) {}
  ~AlsaOutPort() override { snd_seq_close(seq_); }
  bool Short(uint32_t message) override {
    snd_seq_event_t ev;
    return ShortToSeqEvent(message, ev) && Output(ev);
  }
  bool Long(std::span<const uint8_t> bytes) override {
    bool ok = true;
    // The send stands before `&& ok`, so after one failure the remaining messages are still sent,
    // and the result is true only if all succeeded.
    ForEachMessage(
        bytes, [&](uint32_t m) { ok = Short(m) && ok; },
        [&](std::span<const uint8_t> sysex) {
          snd_seq_event_t ev;
          SysExToSeqEvent(sysex, ev);
          ok = Output(ev) && ok;
        });
    return ok;
  }

 private:
  // Addresses the event to the port's subscribers, so the connection made in OpenOutput decides
  // where it goes. Direct delivery skips the queue and the output buffer, so no flush is needed.
  bool Output(snd_seq_event_t& ev) {
    snd_seq_ev_set_source(&ev, port_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    return snd_seq_event_output_direct(seq_, &ev) >= 0;
  }
  snd_seq_t* seq_;
  int port_;
};

// Owns the handle, the eventfd and the reader thread. The callback runs on that thread, not on the
// one that called Start, and the clock is held by reference, so it must outlive the port.
class AlsaInPort final : public MidiInPort {
 public:
  AlsaInPort(snd_seq_t* seq, Clock& clock, MidiInputCallback callback)
      : seq_(seq), clock_(clock), callback_(std::move(callback)), wake_(eventfd(0, EFD_CLOEXEC)) {}
  ~AlsaInPort() override {
    // The thread must have ended before the descriptors it polls are closed.
    Stop();
    if (wake_ >= 0) close(wake_);
    snd_seq_close(seq_);
  }
  bool Start() override {
    if (thread_.joinable()) return true;
    if (wake_ < 0) return false;
    // Set before the thread starts, which then only reads it; callback times count from here, so
    // an event 250 ms after Start is reported with 250.
    start_ms_ = clock_.NowMs();
    quit_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  bool Stop() override {
    if (!thread_.joinable()) return true;
    // The flag alone would not end a thread asleep in poll without a timeout; the write to the
    // eventfd wakes it.
    quit_ = true;
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one) return false;
    thread_.join();
    // Run never reads the eventfd, so its count is still set. Left there, it would make the thread
    // of the next Start leave its loop at once.
    uint64_t drained;
    if (read(wake_, &drained, sizeof drained) < 0) { /* nothing was pending */ }
    return true;
  }
  bool Reset() override { return true; }  // no input buffers are queued

 private:
  void Run() {
    const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
    // Slot 0 is the wake descriptor and the sequencer's follow it: two of those give three
    // entries.
    std::vector<pollfd> fds(static_cast<size_t>(n > 0 ? n : 0) + 1);
    fds[0] = pollfd{wake_, POLLIN, 0};
    snd_seq_poll_descriptors(seq_, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), POLLIN);
    while (!quit_) {
      // A failed poll, such as one interrupted by a signal, is simply tried again.
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) break;
      snd_seq_event_t* ev = nullptr;
      // The handle is non-blocking, so an empty queue gives a negative result and control returns
      // to poll.
      while (!quit_ && snd_seq_event_input(seq_, &ev) >= 0 && ev) {
        if (const auto m = SeqEventToShort(*ev)) callback_(*m, clock_.NowMs() - start_ms_);
        // One read can bring in several events. Those already buffered would not wake poll, so
        // they are used up before going back to it.
        if (snd_seq_event_input_pending(seq_, 0) <= 0) break;
      }
    }
  }
  snd_seq_t* seq_;
  Clock& clock_;
  MidiInputCallback callback_;
  int wake_;
  uint32_t start_ms_ = 0;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};
}  // namespace

AlsaSequencerBackend::AlsaSequencerBackend(Clock& clock, MidiReport report)
    : clock_(clock), report_(std::move(report)) {}

AlsaSequencerBackend::~AlsaSequencerBackend() {
  if (seq_) snd_seq_close(seq_);
}

bool AlsaSequencerBackend::Available() {
  // The first result is kept, success or failure: a sequencer that appears later is not noticed,
  // and the report is made at most once.
  if (!probed_) {
    probed_ = true;
    seq_ = OpenClient(SND_SEQ_OPEN_DUPLEX);
    if (!seq_ && report_) report_("no ALSA sequencer (/dev/snd/seq): no MIDI ports are listed");
  }
  return seq_ != nullptr;
}

std::vector<AlsaSequencerBackend::PortAddress> AlsaSequencerBackend::List(bool outputs) {
  // Also covers the probe in Available and the shared listing client, so listings from several
  // threads take turns.
  std::lock_guard lock(mutex_);
  std::vector<PortAddress> ports;
  if (!Available()) return ports;
  // Both bits are required: a port that can be written to but not subscribed to could not be
  // connected later.
  const unsigned need = outputs ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                                : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  const int self = snd_seq_client_id(seq_);
  // -1 starts the walk before the first client; the port walk below is reset the same way for each
  // client.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq_, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq_, port) >= 0) {
      if ((snd_seq_port_info_get_capability(port) & need) != need) continue;
      if (snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
      const char* name = snd_seq_port_info_get_name(port);
      ports.push_back(PortAddress{id, snd_seq_port_info_get_port(port), name ? name : ""});
    }
  }
  return ports;
}

std::vector<std::string> AlsaSequencerBackend::OutputNames() {
  std::vector<std::string> names;
  for (auto& p : List(true)) names.push_back(p.name);
  return names;
}

std::vector<std::string> AlsaSequencerBackend::InputNames() {
  std::vector<std::string> names;
  for (auto& p : List(false)) names.push_back(p.name);
  return names;
}

std::unique_ptr<MidiOutPort> AlsaSequencerBackend::OpenOutput(size_t index) {
  const auto ports = List(true);
  if (index >= ports.size()) return nullptr;
  snd_seq_t* seq = OpenClient(SND_SEQ_OPEN_OUTPUT);
  if (!seq) return nullptr;
  // The capabilities describe what others may do with this port: an output is read by its
  // subscribers, and the input port is written to.
  const int own = snd_seq_create_simple_port(seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (own < 0 || snd_seq_connect_to(seq, own, ports[index].client, ports[index].port) < 0) {
    snd_seq_close(seq);
    return nullptr;
  }
  return std::make_unique<AlsaOutPort>(seq, own);
}

std::unique_ptr<MidiInPort> AlsaSequencerBackend::OpenInput(size_t index, MidiInputCallback callback) {
  const auto ports = List(false);
  if (index >= ports.size()) return nullptr;
  snd_seq_t* seq = OpenClient(SND_SEQ_OPEN_INPUT);
  if (!seq) return nullptr;
  // Run depends on this: in blocking mode snd_seq_event_input could wait for an event where the
  // eventfd cannot wake it, and Stop would hang in join.
  snd_seq_nonblock(seq, 1);
  const int own = snd_seq_create_simple_port(seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (own < 0 || snd_seq_connect_from(seq, own, ports[index].client, ports[index].port) < 0) {
    snd_seq_close(seq);
    return nullptr;
  }
  return std::make_unique<AlsaInPort>(seq, clock_, std::move(callback));
}

}  // namespace melodar::platform
