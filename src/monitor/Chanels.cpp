/*
 * Passes samples along a chain of channel lists and keeps a short ring of history per channel. A
 * stage hooks itself into its source's OnSelections and keeps the handler it replaced; each
 * selection then runs through the earlier handler, this stage's buffers and this stage's own
 * consumers, in that order. Channel descriptions travel the same way, from source to consumer. The
 * lock is recursive because the locked methods call each other.
 */
#include "monitor/Chanels.h"

#include <algorithm>

namespace talvesk::monitor {

void TChanelCyclicBuffer::SetCapacity(int n) {
  if (n < 0) n = 0;
  m_data.resize(static_cast<std::size_t>(n), 0);
  m_capacity = n;
  m_count = std::min(m_count, n);
  const int bytes = ByteSize();
  // Wraps the position into the new size: a full ring of 4 with WritePos 6 cut to 3 samples has 6
  // bytes, so WritePos becomes 0 and Count 3.
  if (m_writePos >= bytes) m_writePos = bytes == 0 ? 0 : m_writePos % bytes;
}

void TChanelCyclicBuffer::Put(std::int16_t value) {
  if (m_capacity == 0) return;
  // The two agree only while filling in order from offset 0. If a full ring of 4 with WritePos 4
  // grows to 8, Count stays 4 until WritePos reaches 8.
  if (m_count < m_capacity && m_count * 2 == m_writePos) ++m_count;
  m_data[static_cast<std::size_t>(m_writePos / 2)] = value;
  Advance(m_writePos);
}

void TChanelCyclicBuffer::Advance(int& offset) const {
  offset += 2;
  if (offset >= ByteSize()) offset = 0;
}

// Going back from 0 lands on the last sample, so the ring must have room: with capacity 0 the
// result would be -2.
void TChanelCyclicBuffer::StepBack(int& offset) const {
  if (offset == 0) offset = ByteSize();
  offset -= 2;
}

TChanels::TChanels(TChanels* source) { SetSource(source); }

TChanels::~TChanels() {
  Detach();
  ClearChanels();
}

void TChanels::Detach() {
  // Writes to the source, which must still exist; for one that is gone ForgetSource has to be
  // called first.
  if (m_source) m_source->OnSelections = m_prevHandler;
  m_prevHandler = nullptr;
  m_source = nullptr;
}

void TChanels::SetSource(TChanels* source) {
  Detach();
  if (!source) return;
  m_prevHandler = source->OnSelections;
  // Through the virtual Put, so a stage's own Put is what the source calls.
  source->OnSelections = [this](const TSelections& values) { Put(values); };
  SetChanelCount(source->Count());
  CopyDescriptions(*source);
  m_source = source;
}

void TChanels::SetChanelCount(int n) {
  std::lock_guard lock(m_lock);
  ClearChanels();
  for (int i = 0; i < n; ++i) m_chanels.push_back(std::make_unique<TChanel>());
  // New channels start with an empty ring, so the stage's capacity has to be applied to them
  // again.
  SetBufferCapacity(m_bufferCapacity);
}

void TChanels::SetBufferCapacity(int n) {
  std::lock_guard lock(m_lock);
  for (auto& c : m_chanels) c->Buffer.SetCapacity(n);
  m_bufferCapacity = n;
}

void TChanels::ClearChanels() {
  std::lock_guard lock(m_lock);
  m_chanels.clear();
}

// Shown and the sample history stay as they are in this list; extra channels on either side are
// left alone.
void TChanels::CopyDescriptions(const TChanels& list) {
  std::lock_guard lock(m_lock);
  const int n = std::min(Count(), list.Count());
  for (int i = 0; i < n; ++i) {
    TChanel& c = Chanel(i);
    const TChanel& s = list.Chanel(i);
    c.Name = s.Name;
    c.Range = s.Range;
    c.Offset = s.Offset;
    c.Active = s.Active;
  }
}

void TChanels::AssignChanels(const TChanels& list) {
  // A changed count rebuilds the channels and loses their history; with an equal count the buffers
  // survive.
  if (list.Count() != Count()) SetChanelCount(list.Count());
  CopyDescriptions(list);
}

void TChanels::Store(const TSelections& values) {
  std::lock_guard lock(m_lock);
  const std::size_t n = std::min(m_chanels.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) m_chanels[i]->Buffer.Put(values[i]);
}

void TChanels::Put(const TSelections& values) {
  CallPrevHandler(values);
  if (OnBeforePut) OnBeforePut();
  // Store releases the lock on return, so the consumers called next run without this call holding
  // it and already find the new samples in the buffers.
  Store(values);
  if (OnSelections) OnSelections(values);
}

void TChanels::UpdateChain() {
  std::lock_guard lock(m_lock);
  std::vector<TChanels*> chain;
  for (TChanels* s = this; s; s = s->m_source) chain.push_back(s);
  std::reverse(chain.begin(), chain.end());
  // Starts at 1 because the head has no source. Going from the head down lets a change there reach
  // this stage in one pass.
  for (std::size_t i = 1; i < chain.size(); ++i) chain[i]->AssignChanels(*chain[i]->m_source);
}

}  // namespace talvesk::monitor
