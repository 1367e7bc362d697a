// Registers the rows of every block family in the block-type table; false when a row is
// refused (the others are entered all the same).
#pragma once

bool BLK_RegisterAllTypes();
