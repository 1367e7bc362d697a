/*
 * Binds one trend record to its views. Every record access goes through Lock/Unlock; locking the
 * trend handle also rebuilds the per-channel ring pointers, so accessors read the rings as last
 * checked. Hold swaps trend_ for a locked copy and keeps the live handle in live_ until HoldOff
 * destroys the copy. Load replaces trend_ with a file's record. Commands, clearing and
 * configuration end in UpdateAllViews.
 */
#include "trendview/trend_doc.h"

#include <algorithm>

#include "trendview/channel_dialog.h"
#include "trendview/child_frame.h"
#include "trendview/kurvan_app.h"
#include "trendview/kurvan_ids.h"
#include "trendview/kurvan_ui.h"
#include "trendview/language.h"

CTrendView::CTrendView(CTrendDoc* doc, CChildFrame* frame) : doc_(doc), frame_(frame) {
  // A view registers with its document for the view's lifetime.
  if (doc_) doc_->addView(this);
}

CTrendView::~CTrendView() {
  if (doc_) doc_->removeView(this);
}

CTrendDoc::CTrendDoc(KurvanHandle trend) : trend_(trend) {
  // The constructor locks once only to derive the layout and ring pointers.
  if (trend_ && Lock()) Unlock();
}

CTrendDoc::~CTrendDoc() {
  // While held, trend_ is a snapshot or a loaded record that this document made, so it is
  // destroyed; the live handle itself is never destroyed here.
  if (hold_) KurvanDestroy(trend_);
}

uint8_t* CTrendDoc::Lock(KurvanHandle h) {
  const KurvanHandle which = h ? h : trend_;
  uint8_t* rec = KurvanLock(which);
  // Only the trend handle's record feeds the ring pointers; locking any other handle leaves them
  // alone.
  if (rec && which == trend_) SetSamplePointers(rec, which);
  return rec;
}

void CTrendDoc::Unlock(KurvanHandle h) { KurvanUnlock(h ? h : trend_); }

void CTrendDoc::ClearSamplePointers() {
  std::fill(std::begin(analog_), std::end(analog_), nullptr);
  std::fill(std::begin(digital_), std::end(digital_), nullptr);
  layout_ = TrendLayout();
}

// The rings from 2666, the two counts and the ring length. A record handed out by the
// library's lock has passed its layout check, so the rings lie inside its block.
void CTrendDoc::SetSamplePointers(const uint8_t* rec, KurvanHandle h) {
  // The pointers are cleared first, so if the layout check fails, every ring is null and each
  // accessor returns a gap.
  ClearSamplePointers();
  TrendLayout l;
  if (!TrendCheckLayout(rec, KurvanBlockBytes(h), &l)) return;
  layout_ = l;
  for (unsigned i = 0; i < l.analog; ++i) analog_[i] = rec + l.AnalogRing(i);
  for (unsigned j = 0; j < l.digital; ++j) digital_[j] = rec + l.DigitalRing(j);
}

uint32_t CTrendDoc::analogBits(unsigned i, unsigned slot) const {
  const uint8_t* ring = analogSamples(i);
  // Slots are 4 bytes each: slot 3 is read at byte 12. A slot at or past the ring length counts as
  // a gap.
  return ring && slot < layout_.ring ? TrendGetU32(ring, 4 * slot) : TREND_GAP_ANALOG_BITS;
}

float CTrendDoc::analogValue(unsigned i, unsigned slot) const {
  const uint8_t* ring = analogSamples(i);
  return ring && slot < layout_.ring ? TrendGetF32(ring, 4 * slot) : 0.0f;
}

uint8_t CTrendDoc::digitalValue(unsigned j, unsigned slot) const {
  const uint8_t* ring = digitalSamples(j);
  return ring && slot < layout_.ring ? ring[slot] : TREND_GAP_DIGITAL;
}

// With ui set, each case only reports the command's state; with ui null, it runs the command.
bool CTrendDoc::onCommand(int id, KurvanCmdUI* ui) {
  switch (id) {
    case KURVAN_CMD_HOLD:
      if (ui) {
        ui->checked = hold_ != 0;
        ui->enabled = holdAllowed_ != 0;
      } else if (holdAllowed_) {
        // Hold toggles only while it is allowed; a loaded file forbids it.
        hold_ ? HoldOff() : HoldOn();
      }
      return true;
    case KURVAN_CMD_CONFIGURE:
      if (ui) {
        // Configure stays enabled when there is no record or it cannot be locked; otherwise the
        // record's config-enabled field decides.
        ui->enabled = true;
        if (trend_) {
          if (const uint8_t* rec = Lock()) {
            ui->enabled = TrendGetU16(rec, TREND_REC_CONFIG_ENABLED) != 0;
            Unlock();
          }
        }
      } else {
        ConfigureChannels();
      }
      return true;
    case KURVAN_CMD_CLEAR:
      if (ui)
        ui->enabled = hold_ == 0;
      else if (!hold_)
        ClearTrend();
      return true;
    case KURVAN_CMD_FILE_SAVE_AS:
      if (ui) {
        ui->enabled = trend_ != 0;
      } else if (CKurvanApp* app = KurvanApp()) {
        app->SaveDocumentAs(this);
      }
      return true;
    default:
      return false;
  }
}

void CTrendDoc::HoldOn() {
  const KurvanHandle live = trend_;
  // The live record is locked before it is copied, which also refreshes the live pointers saved
  // below.
  if (!Lock(live)) return;
  live_ = live;
  const KurvanHandle copy = KurvanCopy(live);
  if (!copy) {
    Unlock(live);
    return;
  }
  uint8_t* snapshot = KurvanLock(copy);
  if (!snapshot) {
    KurvanDestroy(copy);
    Unlock(live);
    return;
  }
  std::copy(std::begin(analog_), std::end(analog_), savedAnalog_);
  std::copy(std::begin(digital_), std::end(digital_), savedDigital_);
  // From here on, trend_ names the copy, so Lock(), the accessors and the destructor all work on
  // the snapshot.
  trend_ = copy;
  SetSamplePointers(snapshot, copy);
  KurvanUnlock(copy);
  Unlock(live);
  hold_ = 1;
  UpdateAllViews();
}

void CTrendDoc::HoldOff() {
  const KurvanHandle snapshot = trend_;
  if (uint8_t* rec = KurvanLock(snapshot)) {
    // The snapshot's viewer field is zeroed before the snapshot is destroyed.
    TrendPutU32(rec, TREND_REC_VIEWER, 0);
    KurvanUnlock(snapshot);
  }
  KurvanDestroy(snapshot);
  trend_ = live_;
  live_ = 0;
  // The pointers are derived again from the live record as it is now: a change of its
  // counts or ring length while held cannot leave them outside its rings.
  ClearSamplePointers();
  if (Lock()) Unlock();
  hold_ = 0;
  UpdateAllViews();
}

void CTrendDoc::ClearTrend() {
  CKurvanApp* app = KurvanApp();
  const QString prompt = KurvanLanguages().string(KURVAN_STR_CLEAR_PROMPT);
  if (KurvanMessageBox(app ? app->dialogParent() : nullptr, prompt, KurvanBox::YesNo) != KURVAN_ID_YES) return;
  // Under the library's lock: the owner appends samples meanwhile.
  if (uint8_t* rec = Lock()) {
    // The head, valid and pending counters and the time fields are zeroed, which empties the ring
    // without touching its samples.
    for (uint32_t off : {TREND_REC_HEAD, TREND_REC_VALID, TREND_REC_PENDING}) TrendPutU16(rec, off, 0);
    for (uint32_t off : {TREND_REC_TIME_S, TREND_REC_TIME_MS, TREND_REC_TIME_BASE}) TrendPutI32(rec, off, 0);
    Unlock();
  }
  UpdateAllViews();
}

void CTrendDoc::ConfigureChannels() {
  CKurvanApp* app = KurvanApp();
  // While held, the live record takes the configuration: its owner evaluates +1136 there,
  // and the snapshot goes away at hold off.
  const KurvanHandle target = hold_ && live_ ? live_ : trend_;
  // If the configuration dialog is cancelled or fails, the change flag and the views stay as they
  // were.
  if (!KurvanConfigureChannels(target, app ? app->dialogParent() : nullptr, nullptr)) return;
  configChanged_ = 1;
  UpdateAllViews();
}

TrendFileStatus CTrendDoc::Load(const std::string& path, TrendFileSamples* samples) {
  CKurvanApp* app = KurvanApp();
  KurvanHandle loaded = 0;
  const TrendFileStatus status = TrendFileLoad(path.c_str(), app ? app->instanceHandle() : 0, &loaded, samples);
  switch (status) {
    case TREND_FILE_OK:
      break;
    case TREND_FILE_BAD_MAGIC:
    case TREND_FILE_BAD_SIZE:
    case TREND_FILE_BAD_LAYOUT:
    case TREND_FILE_CUT_SHORT:
      // Format errors beep; other failures, such as TREND_FILE_IO, return without a sound, and in
      // both cases the document is unchanged.
      KurvanBeep(-1);
      return status;
    default:
      return status;
  }
  // A snapshot or an earlier file's record is destroyed; the loaded record then takes its place
  // with hold set, so the destructor will free it.
  if (hold_) KurvanDestroy(trend_);
  trend_ = loaded;
  live_ = 0;
  if (Lock()) Unlock();
  hold_ = 1;
  holdAllowed_ = 0;
  UpdateAllViews();
  return status;
}

TrendFileStatus CTrendDoc::Save(const std::string& path, host::FileError* error) {
  const TrendFileStatus status = TrendFileSave(trend_, path.c_str(), error);
  if (status == TREND_FILE_NO_RECORD || status == TREND_FILE_BAD_LAYOUT) KurvanBeep(-1);
  return status;
}

void CTrendDoc::addView(CTrendView* view) {
  // A view is added only once.
  if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CTrendDoc::removeView(CTrendView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

void CTrendDoc::UpdateAllViews() {
  // The views are refreshed first, then the frame's title.
  for (CTrendView* v : views_) v->onUpdate();
  if (frame_) frame_->updateTitle();
}
