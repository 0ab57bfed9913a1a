/*
 * Takes DNS queries on the loopback over UDP and TCP and passes both through one function, which
 * notes the name and builds the refusal. The constructor binds UDP, then TCP; if either fails it
 * stores the reason and connects no handlers, so nothing is answered. The handlers run from the Qt
 * event loop and share the list of names without a lock.
 */
#include "program/fence/RecordingResolver.h"

#include <QNetworkDatagram>
#include <QTcpSocket>

#include <cctype>
#include <memory>

namespace jh::test {

namespace {

constexpr int kHeader = 12;
constexpr quint16 kPort = 53;

}  // namespace

RecordingResolver::RecordingResolver() {
    if (!udp_.bind(QHostAddress::LocalHost, kPort)) {
        error_ = "the resolver's UDP port 53: " + udp_.errorString().toStdString();
        return;
    }
    if (!tcp_.listen(QHostAddress::LocalHost, kPort)) {
        error_ = "the resolver's TCP port 53: " + tcp_.errorString().toStdString();
        return;
    }
    QObject::connect(&udp_, &QUdpSocket::readyRead, [this] {
        while (udp_.hasPendingDatagrams()) {
            const QNetworkDatagram query = udp_.receiveDatagram();
            const QByteArray reply = answer(query.data());
            if (!reply.isEmpty()) udp_.writeDatagram(query.makeReply(reply));
        }
    });
    QObject::connect(&tcp_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // TCP may split or join queries, so each connection keeps its own buffer, freed with
            // the handler that holds it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Each query is behind its two-byte length.
                while (buffer->size() >= 2) {
                    // High byte first: 0x01 0x2C gives 300. The casts keep bytes above 0x7F from
                    // turning negative.
                    const int length = (static_cast<quint8>((*buffer)[0]) << 8) | static_cast<quint8>((*buffer)[1]);
                    if (buffer->size() < 2 + length) break;
                    const QByteArray reply = answer(buffer->mid(2, length));
                    buffer->remove(0, 2 + length);
                    if (reply.isEmpty()) continue;
                    const char prefix[2] = {static_cast<char>(reply.size() >> 8), static_cast<char>(reply.size() & 0xff)};
                    socket->write(prefix, 2);
                    socket->write(reply);
                }
            });
        }
    });
}

QByteArray RecordingResolver::answer(const QByteArray& query) {
    if (query.size() < kHeader) return {};
    std::string name;
    int at = kHeader;
    while (at < query.size()) {
        const int length = static_cast<quint8>(query[at]);
        // Stops at the zero that ends the name, at a length over 63 (compression pointers are not
        // followed) or at a label running past the end.
        if (length == 0 || length > 63 || at + 1 + length > query.size()) break;
        if (!name.empty()) name += '.';
        for (int i = 0; i < length; ++i)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(query[at + 1 + i])));
        at += 1 + length;
    }
    names_.push_back(name.empty() ? "(unreadable query)" : name);
    // "No such name", the question echoed.
    QByteArray reply = query.left(kHeader);
    reply[2] = static_cast<char>(0x80 | (query[2] & 0x01));  // an answer, recursion as asked
    reply[3] = static_cast<char>(0x80 | 0x03);                // recursion available, NXDOMAIN
    // Clears the answer, authority and additional counts, as no such records are echoed.
    for (int i = 6; i < kHeader; ++i) reply[i] = 0;
    const int question = at + 1 + 4;  // the name's end, its type and class
    if (question <= query.size()) {
        reply += query.mid(kHeader, question - kHeader);
    } else {
        // A cut-off question is not echoed, so the question count must be zero too.
        reply[4] = reply[5] = 0;
    }
    return reply;
}

}  // namespace jh::test
