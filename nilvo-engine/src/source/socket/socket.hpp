#pragma once

// What the network sources with a socket of their own share (the Redis and
// Kafka clients): waiting on a non-blocking socket until a deadline, an
// OpenSSL BIO over it whose writes never raise SIGPIPE (a server that closes
// must not end the host process), and OpenSSL's reason for a failure.

#include <chrono>
#include <string>

typedef struct bio_method_st BIO_METHOD;

namespace nilvo {

// Empty once the socket is ready for `events` (poll's), else "timed out" or
// the system's error. A deadline of time_point::max() waits for ever.
std::string wait_for_socket(int fd, short events, std::chrono::steady_clock::time_point deadline);

// The BIO method over a socket given by BIO_set_data(bio, (void*)(intptr_t)fd).
BIO_METHOD* socket_bio_method();

// The reason of OpenSSL's earliest queued error (the queue cleared), or
// "the handshake failed" when none is queued.
std::string openssl_reason();

}  // namespace nilvo
