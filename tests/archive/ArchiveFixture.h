#pragma once
// Helpers of the archive tests: packed ECG rows of any shape with known
// samples, and a work database with the archive's state around it.

#include <QByteArray>

#include <cstdint>
#include <functional>

#include "StoreFixture.h"
#include "archive/KatalogState.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"

namespace talvesk::test {

// Sample i (1-based) of channel ch (1-based) of the fixture ECGs: distinct
// per channel and sample, small enough for any packing.
std::int16_t fixtureSample(int channel, int i);

// The packed data of `channels` channels of `seconds` at `rate` with
// fixtureSample values (lead codes 1..channels).
QByteArray packedEcg(int channels, int seconds, int rate);

// Bytes of a leads blob.
QByteArray leadBytes(std::initializer_list<int> codes);

// An ecg row of a study; `more` overrides the columns (TYPE1, LEADS_COUNT ...).
int addEcgRow(db::Connection& c, int studyId, int type, int channels, int seconds, int rate, const Values& more = {});

// A work database (a fresh template copy) with a data folder and the
// archive's state ready for loading.
struct ArchiveDb {
  ArchiveDb();
  TemplateCopy base;
  TempDir data;
  archive::KatalogState state;
  TPacientInfo current;
  db::Connection& c() { return base.db(); }
};

}  // namespace talvesk::test
