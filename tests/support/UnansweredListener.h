#pragma once
// A listening socket on 127.0.0.1 that never accepts and whose backlog is
// already full, so a further connect to it hangs in the SYN stage: lets a
// test stop a client while it is still connecting.

class TUnansweredListener {
public:
  TUnansweredListener();
  ~TUnansweredListener();
  TUnansweredListener(const TUnansweredListener&) = delete;
  TUnansweredListener& operator=(const TUnansweredListener&) = delete;
  int Port() const { return FPort; }

private:
  int FListenFd = -1;
  int FFillers[4] = {-1, -1, -1, -1};
  int FPort = 0;
};
