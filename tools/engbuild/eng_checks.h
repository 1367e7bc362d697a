// The checks of a described engineering that the device itself would make later, or not at
// all: each appends every fault it finds, at the description line that gives it, so that one
// run names them all.
#pragma once

#include <string>
#include <vector>

#include "tools/engbuild/eng_builder.h"

// On the description (the block types registered):
// - a block at a number its type does not permit (the device would never make it there);
// - an input naming no output, a block the description does not hold, or an output its
//   source does not have (at the input's line);
// - two module blocks on one module place (the same slot output of a coupler): the device
//   serves the first only.
void EngCheckDescription(const EngBuilder& builder, std::vector<EngFault>& faults);

// On the engineering loaded into the firmware from the description's image:
// - every faulty link of the time-group chains, at the line of the block at fault;
// - every value outside its type's limit record (the device's own parameter write refuses
//   it), with the block, the item and the allowed values; word parameters also outside the
//   one byte they are stored in.
void EngCheckLoaded(const EngBuilder& builder, std::vector<EngFault>& faults);

// Warnings on the engineering loaded from the description's image: a display object that a
// user page (VUSER) places so that it reaches beyond the page's view (its window as the object
// lays itself out: a text's or a parameter field's widest text in its font, a bar's width and
// height, a progress bar, a trend's graph of at least 8 × 8, a picture's size where its
// pictures are loaded), each at the line that places it there (the slot's x or y, else its
// input). Its text begins "warning: ".
void EngCheckUserPages(const EngBuilder& builder, std::vector<EngFault>& warnings);

// On the blocks of refused block lines (EngParseDescription's `refused`), so that a fault of
// the block line hides none of its body: a number their type does not permit, inputs naming
// what the described engineering lacks, and every value outside its limits. This loads those
// blocks into the firmware in place of the engineering loaded before.
void EngCheckRefusedBlocks(const EngBuilder& described, EngBuilder& refused, std::vector<EngFault>& faults);

struct FwShortLimit;
struct FwFloatLimit;
// The values a limit record allows for a block of the loaded engineering, as the faults above
// name them: runs of whole numbers ("0..2", "1..10, 30"; sets and bounds that follow other
// values of the block as the device sees them now), and a float range ("0.2..3600", with
// " or -32000 (no value)" where that passes).
std::string EngAllowedWords(const FwShortLimit& record, uint16_t block);
std::string EngAllowedFloats(const FwFloatLimit& record, uint16_t block);
