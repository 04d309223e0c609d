// A small X session manager for the session-end test: it listens on ICE, prints the value of
// SESSION_MANAGER, registers the clients that connect and, on the command "shutdown any" or
// "shutdown none" from standard input, asks every client to save itself for a shutdown with that
// interaction style. What the clients answer is printed one line per message:
//   registered / save-done 1|0 / interact-request / interact-done cancel=1|0 / closed
// A shutdown a client refuses (interact-done with cancel, or a failed save) is cancelled for all.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One record per client, passed to that client's callbacks as their data pointer. Records stay in
// g_clients for the life of the process; CloseConnection nulls sms, and code walking the list must
// skip such records.
struct Client {
  SmsConn sms = nullptr;
  IceConn ice = nullptr;
  // True from Shutdown until the client's next save-done, which tells that answer apart from the
  // one to the plain save asked for at registration.
  bool shutting_down = false;
  bool refused = false;
};

// main polls these in order: entry i here belongs to fds[1 + count + i], so the list may only be
// replaced once a pass is over.
std::vector<IceConn> g_connections;
std::vector<Client*> g_clients;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output to a pipe is block buffered, so without the flush a reader waiting for a line
  // would not get it in time.
  std::fflush(stdout);
}

// Without authentication data every client is let in, but only over the local transports.
// The library keeps (and frees) the name.
Bool AcceptLocalHost(char* host) {
  const bool local = host != nullptr && (std::strncmp(host, "local/", 6) == 0 || std::strncmp(host, "unix/", 5) == 0);
  return local ? True : False;
}

Status RegisterClient(SmsConn sms, SmPointer data, char* previous_id) {
  // The callback owns the previous id. It is dropped unread, so a client returning with an old id
  // gets a new one like any other.
  std::free(previous_id);
  char* id = SmsGenerateClientID(sms);
  if (id == nullptr) return 0;
  SmsRegisterClientReply(sms, id);
  std::free(id);
  static_cast<Client*>(data)->sms = sms;
  Say("registered");
  // A new client is asked for a plain state save at once, as the protocol wants.
  SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
  return 1;
}

void InteractRequest(SmsConn sms, SmPointer, int) {
  Say("interact-request");
  // Permission is granted at once, without queueing behind another client that may be interacting.
  SmsInteract(sms);
}

void InteractDone(SmsConn, SmPointer data, Bool cancel) {
  Say(std::string("interact-done cancel=") + (cancel ? "1" : "0"));
  // The refusal is only noted here; the shutdown is cancelled when this client's save-done
  // arrives.
  if (cancel) static_cast<Client*>(data)->refused = true;
}

// Saves asked for by a client are ignored, but the callback slot is still filled.
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

void SaveYourselfDone(SmsConn, SmPointer data, Bool success) {
  Say(std::string("save-done ") + (success ? "1" : "0"));
  auto* client = static_cast<Client*>(data);
  // The save asked for at registration also ends here. It prints its save-done line and must not
  // count as the answer to a shutdown.
  if (!client->shutting_down) return;
  client->shutting_down = false;
  if (client->refused || !success) {
    // One refusal is enough: every client still connected is told, including those that saved
    // successfully.
    for (Client* c : g_clients)
      if (c->sms != nullptr) SmsShutdownCancelled(c->sms);
    Say("shutdown-cancelled");
  }
  client->refused = false;
}

void CloseConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  Say("closed");
  auto* client = static_cast<Client*>(data);
  // SmsCleanUp frees the connection object, so the pointer is cleared to keep Shutdown and the
  // cancel loop from using it. The ICE connection underneath is left to the loop in main.
  client->sms = nullptr;
  SmsCleanUp(sms);
}

// Properties are received and thrown away. The callback owns each property and the array holding
// them, so both are freed; GetProperties accordingly returns none.
void SetProperties(SmsConn, SmPointer, int count, SmProp** props) {
  for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
  std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

void GetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

// Runs when a client opens the session protocol, before it registers. The same Client goes into
// each callback slot, so the callbacks need no lookup by connection.
Status NewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
  auto* client = new Client;
  client->sms = sms;
  client->ice = SmsGetIceConnection(sms);
  g_clients.push_back(client);
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  cb->register_client = {RegisterClient, client};
  cb->interact_request = {InteractRequest, client};
  cb->interact_done = {InteractDone, client};
  cb->save_yourself_request = {SaveYourselfRequest, client};
  cb->save_yourself_phase2_request = {SaveYourselfPhase2Request, client};
  cb->save_yourself_done = {SaveYourselfDone, client};
  cb->close_connection = {CloseConnection, client};
  cb->set_properties = {SetProperties, client};
  cb->delete_properties = {DeleteProperties, client};
  cb->get_properties = {GetProperties, client};
  return 1;
}

void Shutdown(int style) {
  for (Client* c : g_clients) {
    if (c->sms == nullptr) continue;
    c->shutting_down = true;
    // Cleared so that a cancel noted earlier does not count against this shutdown.
    c->refused = false;
    SmsSaveYourself(c->sms, SmSaveBoth, True, style, False);
  }
}

}  // namespace

int main() {
  // Writing to a client that has gone would otherwise kill the process; ignored, the write fails
  // and the connection can be closed in the loop.
  std::signal(SIGPIPE, SIG_IGN);
  char error[256] = {};
  if (!SmsInitialize("melodar-probe", "1.0", NewClient, nullptr, AcceptLocalHost, sizeof error, error)) {
    std::fprintf(stderr, "probe: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
    std::fprintf(stderr, "probe: %s\n", error);
    return 1;
  }
  // SmsInitialize was given the same check for the session protocol; this one covers the setup of
  // the ICE connection itself.
  for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listeners[i], AcceptLocalHost);
  char* ids = IceComposeNetworkIdList(count, listeners);
  // Printed once the sockets are listening, so a client started after reading this line can
  // connect.
  Say(std::string("SESSION_MANAGER=") + ids);
  std::free(ids);

  std::string input;
  for (;;) {
    // Slot 0 is standard input, then come the listeners, then the connections. With 2 listeners
    // and 3 connections these are slots 0, 1 to 2 and 3 to 5.
    std::vector<pollfd> fds;
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    for (int i = 0; i < count; ++i) fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    for (IceConn c : g_connections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
    // After a failed poll, for instance one interrupted by a signal, revents says nothing useful,
    // so the pass starts again.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;  // the test has ended
      input.append(buf, static_cast<size_t>(n));
      // One read may hold several lines or part of one. From "shutdown any\nshut" the first line
      // is run and "shut" waits for the next read.
      for (size_t nl; (nl = input.find('\n')) != std::string::npos; input.erase(0, nl + 1)) {
        const std::string line = input.substr(0, nl);
        if (line == "shutdown any") Shutdown(SmInteractStyleAny);
        else if (line == "shutdown none") Shutdown(SmInteractStyleNone);
      }
    }
    // Collects the connections that live on. New ones join it directly and are first polled in the
    // next pass, as they have no slot in fds yet.
    std::vector<IceConn> open;
    for (int i = 0; i < count; ++i) {
      if (!(fds[1 + i].revents & POLLIN)) continue;
      IceAcceptStatus status;
      if (IceConn c = IceAcceptConnection(listeners[i], &status)) open.push_back(c);
    }
    for (size_t i = 0; i < g_connections.size(); ++i) {
      IceConn c = g_connections[i];
      if (fds[1 + count + i].revents & (POLLIN | POLLHUP | POLLERR)) {
        const IceProcessMessagesStatus status = IceProcessMessages(c, nullptr, nullptr);
        if (status == IceProcessMessagesConnectionClosed) continue;  // already freed
        if (status == IceProcessMessagesIOError) {
          // The other end is gone, so closing must not try to negotiate the shutdown with it.
          IceSetShutdownNegotiation(c, False);
          IceCloseConnection(c);
          continue;
        }
      }
      // Accepting returns before the handshake is finished, so a failed authentication shows up
      // only here, after messages were processed.
      if (IceConnectionStatus(c) == IceConnectRejected) {
        IceCloseConnection(c);
        continue;
      }
      open.push_back(c);
    }
    g_connections = open;
  }
  IceFreeListenObjs(count, listeners);
  return 0;
}
