// What the C interface's opaque handles hold: the C++ objects they stand for.
#pragma once

#include <future>
#include <memory>

#include "tls1/certificate.h"

struct tls1_certificate {
    std::unique_ptr<tls1::ICertificate> object;
};

struct tls1_generation {
    std::future<std::unique_ptr<tls1::ICertificate>> result;
};
