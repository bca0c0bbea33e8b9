// A caller that catches the error library's own exception type.
#include <iostream>

#include <tls1/errors/openssl_errors.h>

int main() {
    try {
        tls1::errors::assertNoOpenSslErrors(0, "Failed on purpose");
    } catch (const tls1::errors::OpenSslError& error) {
        std::cout << "caught: " << error.what() << "\n";
        return 0;
    }
    return 1;
}
