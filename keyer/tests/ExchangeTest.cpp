/*
 * Checks the exported put and get calls, and a symbol queue by itself, without waiting for Morse
 * timing. The fixture holds an engine that keys a symbol only on keyNext, so a test decides when
 * one moves from the transmit to the receive buffer. Those tests work on the process's one
 * exchange; the last builds its own queue.
 */
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/SymbolQueue.h"
#include "keyer/brenoxex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> drainTransmit() {
    std::vector<int> taken;
    for (int symbol = _BrenoxGetSymFromTxBuffer(); symbol != -1;
         symbol = _BrenoxGetSymFromTxBuffer())
        taken.push_back(symbol);
    return taken;
}

class HeldExchange : public ::testing::Test {
protected:
    brenoxex::HeldEngine& engine = brenoxex::holdKeying();
};

TEST_F(HeldExchange, GetsReturnPutsInOrderAsLow8BitsThenMinusOne) {
    for (int symbol : {13, int{'v'}, 257, 0, 255, -1})
        EXPECT_EQ(_BrenoxPutSymToTxBuffer(symbol), 1);
    // 257 is 0x101 and comes back as 1; a put of -1 comes back as 255, so it can't be mistaken for
    // the -1 of an empty buffer.
    EXPECT_EQ(drainTransmit(), (std::vector<int>{13, 'v', 1, 0, 255, 255}));
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), -1);
}

TEST_F(HeldExchange, KeyedSymbolsReachTheReceiveBufferInOrder) {
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1);
    for (int symbol : {int{'a'}, int{'b'}, int{'c'}})
        _BrenoxPutSymToTxBuffer(symbol);
    ASSERT_TRUE(engine.keyNext());
    ASSERT_TRUE(engine.keyNext());
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), 'a');
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), 'b');
    EXPECT_EQ(_BrenoxGetSymFromRxBuffer(), -1);
    // A symbol taken from the transmit buffer is never keyed.
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), 'c');
    EXPECT_FALSE(engine.keyNext());
}

TEST_F(HeldExchange, AFullTransmitBufferDropsWhatIsPut) {
    const std::size_t capacity = brenoxex::Exchange::kCapacity;
    for (std::size_t i = 0; i < capacity; ++i)
        _BrenoxPutSymToTxBuffer(static_cast<int>(i % 200) + 1);
    EXPECT_EQ(_BrenoxPutSymToTxBuffer('x'), 0);
    EXPECT_EQ(brenoxex::Exchange::instance().transmitSize(), capacity);
    // The oldest symbol is still the first one put, so the refused put overwrote nothing.
    EXPECT_EQ(_BrenoxGetSymFromTxBuffer(), 1);
    EXPECT_EQ(_BrenoxPutSymToTxBuffer('y'), 1);
    const std::vector<int> rest = drainTransmit();
    ASSERT_EQ(rest.size(), capacity);
    EXPECT_EQ(rest.back(), 'y');
}

TEST(SymbolQueue, WrapsAroundItsRing) {
    // Ten symbols pass through a queue made for three, two at a time, so its slots must be reused.
    brenoxex::SymbolQueue queue(3);
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(queue.put(static_cast<std::uint8_t>(round)));
        EXPECT_TRUE(queue.put(static_cast<std::uint8_t>(round + 100)));
        EXPECT_EQ(queue.take(), round);
        EXPECT_EQ(queue.take(), round + 100);
    }
    EXPECT_EQ(queue.take(), -1);
}

} // namespace
