#pragma once
#include <cstdint>

#include "polling/items.h"

class TModbusMaster;
class TRwLock;

// The areas the items of one typed value may be in.
enum class TRunAreas {
    Any,       // a single item of the 16-bit views
    Holding,   // a value of several registers, and every setter of one
    Registers, // a getter with OptInputRegisterValues: holding or input registers, one area
};

// How the channel's options join a value's registers.
struct tagValueOrder {
    bool MostSignificantFirst; // OptWordOrder: the lowest address holds the top word
    bool ByteSwap;             // OptByteSwap: each register's two bytes swapped
    TRunAreas GetterAreas;     // Holding, or Registers with OptInputRegisterValues
};
tagValueOrder ValueOrder(const TModbusMaster& master);

inline uint16_t SwapBytes(uint16_t word) {
    return static_cast<uint16_t>(word << 8 | word >> 8);
}

// words[k]: the last value read of the item at index + k. The items index..index+count-1
// must exist and, unless areas is Any, be registers of one area at consecutive addresses
// (page, slave and access do not matter). All words are loaded under one acquisition of the
// shared side, and the worker stores a block under the exclusive side, so a value never
// mixes two answers of one block.
bool LoadWords(TRwLock& lock, const TItemList& list, int32_t index, int32_t count, TRunAreas areas,
               uint16_t* words);

// The same items get writeValues (as WriteValue holds them) and become pending in one step,
// so the write pass never sends half of a value; a value still pending is replaced.
bool StoreWords(TRwLock& lock, TItemList& list, int32_t index, int32_t count, TRunAreas areas,
                const int32_t* writeValues);
