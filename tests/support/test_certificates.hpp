#pragma once

#include <string>

namespace vandel::test {

// A throwaway CA and a server certificate it signed for 127.0.0.1 and localhost.
struct TestCertificates {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
};

// Makes fresh keys and certificates (EC P-256, valid from an hour ago for `days` days).
// Throws std::runtime_error when OpenSSL fails. The one maker of test certificates:
// scripts and Python tests get theirs from `vandel-test-server --make-certificates`.
TestCertificates make_test_certificates(int days = 30);

}  // namespace vandel::test
