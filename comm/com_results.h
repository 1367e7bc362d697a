// What the device's result codes mean, in words, for whatever shows a refusal to a person (the
// PC tool, the documentation's list): the codes of the parameter handlers and block data
// requests and those of the character protocol, as the device's documentation names them.
#pragma once

#include <cstddef>
#include <cstdint>

struct ComResultMeaning {
  uint8_t code;
  const char* meaning;
};

// Every result code the device answers, in the order of their values.
extern const ComResultMeaning COM_RESULT_MEANINGS[];
extern const size_t COM_RESULT_MEANING_COUNT;

// The meaning of a result code; null for a code the device does not name.
const char* COM_ResultMeaning(uint32_t code);

// What the Modbus exception codes of the PC-tool channel stand for; null for any other.
const char* COM_ExceptionMeaning(uint32_t code);
