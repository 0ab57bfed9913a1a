#pragma once
// A DNS server on 127.0.0.1 port 53, over UDP and TCP, that answers every query "no
// such name" and records the name asked for. On the main thread's event loop.

#include <QTcpServer>
#include <QUdpSocket>

#include <string>
#include <vector>

namespace jh::test {

class RecordingResolver {
public:
    // Listens; `error` says why not when `listening()` is false.
    RecordingResolver();
    bool listening() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The names asked for, lowercase, in order, by either transport.
    const std::vector<std::string>& names() const { return names_; }
    void forget() { names_.clear(); }

private:
    // The answer to one query, or nothing for bytes that are no query.
    QByteArray answer(const QByteArray& query);

    QUdpSocket udp_;
    QTcpServer tcp_;
    std::vector<std::string> names_;
    std::string error_;
};

}  // namespace jh::test
