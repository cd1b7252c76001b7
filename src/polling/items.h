#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TItemArea : int32_t {
    AreaCoils = 1,
    AreaDiscreteInputs = 2,
    AreaHoldingRegisters = 3,
    AreaInputRegisters = 4,
};

enum TItemAccess : int32_t {
    AccessNone = 0,
    AccessRefresh = 1,
    AccessCyclic = 2,
};

enum TItemState : int32_t {
    StateFailed = 0,
    StateValid = 1,
    StateUnread = 2,
    StateWritePending = 3,
};

// One polled item. Value and State are stored by the worker while host readers load
// them, so they are atomic (relaxed): whole 32-bit words, no tearing.
struct tagMBusItem {
    int32_t Page = 0;
    int32_t Slave = 0;
    int32_t Area = 0;
    int32_t Address = 0;
    std::atomic<int32_t> Value{0};
    int32_t WriteValue = 0;
    std::atomic<int32_t> State{StateUnread};
    int32_t Access = 0;
};

// A class, not an alias, so that the channel's header can declare it ahead.
class TItemList : public std::vector<std::unique_ptr<tagMBusItem>> {};

// The block request in progress of a poll pass; -1 in the numbers = no block.
struct tagMBusValRW {
    int32_t FirstAddress = -1;
    int32_t LastAddress = -1;
    std::string Data;
    int32_t FirstItem = -1;
    // List indices of the members, in address order: the stores after the exchange use
    // them.
    std::vector<int32_t> Members;
};
