#pragma once
// A port on 127.0.0.1 that refuses connections for as long as it lives: bound
// but not listening, so no other socket can take it over meanwhile (a port
// merely freed could be bound again before the connect).

class TRefusingPort {
public:
  TRefusingPort();
  ~TRefusingPort();
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  int Port() const { return FPort; }

private:
  int FFd = -1;
  int FPort = 0;
};
