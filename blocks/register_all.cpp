/*
 * Calls each block family's registration function in turn and combines their results, so one
 * refused family makes the result false without keeping the later families from registering.
 */
#include "blocks/register_all.h"

#include "blocks/arith/arith.h"
#include "blocks/ctrl/ctrl.h"
#include "blocks/io/io.h"
#include "blocks/limit/limit.h"
#include "blocks/logger/logger.h"
#include "blocks/select/select.h"
#include "blocks/timer/timer.h"
#include "blocks/curve/curve.h"
#include "blocks/trig/trig.h"
#include "blocks/logic/logic.h"
#include "blocks/timefn/timefn.h"
#include "blocks/prog/prog.h"
#include "blocks/bus/bus.h"
#include "blocks/exchange/exchange.h"
#include "blocks/info/info.h"
#include "blocks/profinet/profinet.h"
#include "blocks/csdo/csdo.h"
#include "blocks/visual/visual.h"
#include "blocks/remoteio/remoteio.h"

bool BLK_RegisterAllTypes() {
  // Uses &= rather than &&, so every later call still runs after one returns false. Only the
  // result is combined; the order of calls is kept as written.
  bool entered = BLK_RegisterArithTypes();
  entered &= BLK_RegisterTimerTypes();
  entered &= BLK_RegisterLogicTypes();
  entered &= BLK_RegisterSelectTypes();
  entered &= BLK_RegisterCurveTypes();
  entered &= BLK_RegisterTrigTypes();
  entered &= BLK_RegisterProgTypes();
  entered &= BLK_RegisterBusTypes();
  entered &= BLK_RegisterIoTypes();
  entered &= BLK_RegisterTimeFunctionTypes();
  entered &= BLK_RegisterLimitTypes();
  entered &= BLK_RegisterLoggerTypes();
  entered &= BLK_RegisterExchangeTypes();
  entered &= BLK_RegisterInfoTypes();
  entered &= BLK_RegisterProfinetTypes();
  entered &= BLK_RegisterCtrlTypes();
  entered &= BLK_RegisterVisualTypes();
  entered &= BLK_RegisterCsdoTypes();
  entered &= BLK_RegisterRemoteIoTypes();
  // True only when all nineteen calls returned true.
  return entered;
}
