#pragma once
// A test beside the fake hospital service: the Qt application the network
// calls need, Errors.log in a temporary folder and the settings that reach
// the service.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "FakeHospitalService.h"
#include "TestSupport.h"
#include "core/ErrorLog.h"
#include "exchange/AdapterSoap.h"

namespace talvesk::test {

inline constexpr char kHospitalNamespace[] = "urn:test-hospital:adapter/";

class HospitalServiceTest : public ::testing::Test {
 protected:
  HospitalServiceTest() {
    static int argc = 1;
    static char name[] = "test_exchange_hospital";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    MyExceptionLog().Open(dir / "Errors.log");
  }
  exchange::HospitalServiceSettings settings(int timeoutMs = 10000) const {
    exchange::HospitalServiceSettings s;
    s.address = QString::fromStdString(service.url());
    s.serviceNamespace = kHospitalNamespace;
    s.timeoutMs = timeoutMs;
    return s;
  }
  TempDir dir;
  FakeHospitalService service{kHospitalNamespace};
};

}  // namespace talvesk::test
