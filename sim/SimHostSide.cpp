/*
 * Simulates the host side of a drive controller and two CR controllers: each has a store of setup
 * variables, runtime items, stored errors, an hour meter and a 256-byte setup image, and incoming
 * request frames are answered from it. Receive sends each frame to DriveRequest or CrRequest by
 * identifier; they collect answer frames with the helpers below, and Receive then applies the
 * armed faults and either sends the answer at once or queues it in pending_ for Flush. Command
 * changes faults and stores at run time, and ExtractHostOptions turns start options into the same
 * command lines. A line write spans three frames in order: the line frame takes the address, then
 * the first eight bytes, then the last eight, which write the line.
 */
#include "sim/SimHostSide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>

#include "protocol/HostProtocol.h"
#include "sim/SimFiles.h"
#include "ui/Files.h"

namespace sim {
namespace {

using namespace protocol;

// Big-endian split used in every answer: for 500 (0x01F4), Hi gives 0x01 and Lo gives 0xF4.
uint8_t Hi(int v)
{
    return uint8_t((v >> 8) & 0xFF);
}
uint8_t Lo(int v)
{
    return uint8_t(v & 0xFF);
}
// Database limits outside 0..65535 are pinned to the nearest end, so -5 becomes 0 and 70000
// becomes 0xFFFF.
uint16_t Clamp16(int32_t v)
{
    return uint16_t(std::clamp<int32_t>(v, 0, 0xFFFF));
}

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

// Copies exactly eight bytes from data, so the caller must supply at least eight; used for the two
// halves of a 16-byte image line.
CanFrameRecord Frame8(uint32_t id, const uint8_t* data)
{
    CanFrameRecord f = MakeDataFrame(id, {});
    f.PayloadLength = 8;
    std::copy(data, data + 8, f.Payload);
    return f;
}

// Splits on any run of whitespace, so leading, trailing and doubled spaces leave no empty words.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Every verb Command accepts; ExtractHostOptions uses the same set to tell host start options from
// the rest.
const std::set<std::string>& HostVerbs()
{
    static const std::set<std::string> verbs = {
        "delay",        "drop",         "half",       "garble",        "other",         "refuse",
        "param",        "variables",    "lock-at",    "firmware",      "errors",        "error-count",
        "hour-meter",   "hour-parts",   "eeprom",     "cr1-node",      "connect-reply", "copy-lines",
        "line-writes",  "image-save",   "image-load", "runtime-value", "runtime-items", "write-mode-needed",
        "resent-delay", "random-delay", "duplicates", "seed"};
    return verbs;
}

}  // namespace

// Takes database rows in order until count are listed, then fills the rest with ids 1, 2, 3 and so
// on that no row used. Example: count 3 and rows numbered 5, 5, 2 give ids 5 and 2 (the second 5
// is skipped), then the filler id 1.
std::vector<SimSetupVariable> ListedSetupVariables(int count, const SimDatabase* db)
{
    std::vector<SimSetupVariable> out;
    std::set<int32_t> used;
    if (db)
        for (const SimParamRow& row : db->params) {
            if (int(out.size()) >= count) break;
            // Rows numbered outside 1..399 or already listed are skipped, so the ids stay unique.
            if (row.number < 1 || row.number > 399 || used.count(row.number)) continue;
            SimSetupVariable v;
            v.id = uint16_t(row.number);
            v.min = Clamp16(row.dbMin);
            v.max = Clamp16(row.dbMax);
            // The starting value is the midpoint of the clamped limits, e.g. min 10 and max 21
            // give 15.
            v.value = uint16_t((int32_t(v.min) + int32_t(v.max)) / 2);
            out.push_back(v);
            used.insert(row.number);
        }
    for (int32_t next = 1; int(out.size()) < count; ++next) {
        if (used.count(next)) continue;
        // Filler variables are {id, value, min, max}: their value equals their id and their range
        // is 0..1000.
        out.push_back({uint16_t(next), uint16_t(next), 0, 1000});
        used.insert(next);
    }
    return out;
}

// A lock-code variable starts at value 0x30 with range 0x30..0x7A; k selects its id from
// LockCodeKinds.
SimSetupVariable LockCodeVariable(int k)
{
    return {LockCodeKinds[k], 0x30, 0x30, 0x7A};
}

// Lays out the variable table with the LockCodeVariables lock-code entries at
// lockAt..lockAt+LockCodeVariables-1 and the listed variables in the remaining slots below count,
// in index order.
void SimHostStore::Build(int count, int lockAt, const SimDatabase* db)
{
    // The table grows past count when the lock codes reach beyond it: with count 64 and lockAt 64,
    // held is 64 + LockCodeVariables and the lock codes follow all 64 listed variables.
    const int held = std::max(count, lockAt + LockCodeVariables);
    int regular = 0;
    // Counts the slots below count that are not lock codes, which is how many listed variables are
    // needed.
    for (int i = 0; i < held; ++i)
        if ((i < lockAt || i >= lockAt + LockCodeVariables) && i < count) ++regular;
    std::vector<SimSetupVariable> listed = ListedSetupVariables(regular, db);
    // Slots that are neither lock codes nor below count (when lockAt lies beyond count) keep a
    // value-initialised variable.
    variables.assign(size_t(held), {});
    size_t next = 0;
    for (int i = 0; i < held; ++i) {
        if (i >= lockAt && i < lockAt + LockCodeVariables)
            variables[size_t(i)] = LockCodeVariable(i - lockAt);
        else if (next < listed.size())
            variables[size_t(i)] = listed[next++];
    }
    runtimeItems.clear();
    // Without database items the runtime list is the item numbers 0..25.
    if (db && !db->runtimeItems.empty())
        runtimeItems = db->runtimeItems;
    else
        for (int k = 0; k < 26; ++k) runtimeItems.push_back(k);
    // The starting image is (7k + 3) mod 256 below 0xF0, e.g. k = 1 gives 10, and 0xFF in the last
    // 16 bytes.
    for (int k = 0; k < 256; ++k) image[size_t(k)] = k < 0xF0 ? uint8_t((7 * k + 3) % 256) : 0xFF;
}

// Values change every 250 ms; k is the position in the runtime list, not the item number.
uint16_t SimHostStore::RuntimeValue(int k, double tMs) const
{
    const int step = int(tMs / 250);
    // Item 2 is a status word: 0x8005 plus one bit among bits 4..11 that moves up one place per
    // step and wraps after eight steps.
    if (k == 2) return uint16_t(0x8005 | (1u << (4 + step % 8)));  // status word
    // Every other item stays within (k + 1) * 40 .. (k + 1) * 40 + 39; e.g. k = 0 at t = 1000 ms
    // is step 4, giving 44.
    return uint16_t((k + 1) * 40 + (step + 3 * k) % 40);
}

// Addresses wrap into 0..255, so a 16-byte read starting near the end continues at 0x00.
uint8_t SimHostStore::ImageByte(int address, uint8_t customerId) const
{
    address &= 0xFF;
    // Until something writes address 0x2C, that byte reads as the given customer id instead of the
    // stored image byte.
    if (address == 0x2C && !customerByteWritten) return customerId;
    return image[size_t(address)];
}

// The database is copied, so the caller's object need not outlive this one.
SimHostSide::SimHostSide(const SimDatabase* db)
{
    if (db) db_ = *db;
    Rebuild();
}

// A null database clears the copy, and the stores fall back to filler variables and items 0..25.
void SimHostSide::SetDatabase(const SimDatabase* db)
{
    db_.reset();
    if (db) db_ = *db;
    Rebuild();
}

// Rebuilds all three stores from scratch, discarding writes, write mode, errors, image edits and
// param settings.
void SimHostSide::Rebuild()
{
    const SimDatabase* db = db_ ? &*db_ : nullptr;
    drive_ = {};
    cr1_ = {};
    cr2_ = {};
    // Without lock-at, the drive's lock codes follow its count_ regular variables, so it lists
    // count_ + LockCodeVariables entries.
    drive_.Build(count_, lockAt_ >= 0 ? lockAt_ : count_, db);
    // Without lock-at, the CR lock codes take the last LockCodeVariables of count_ slots (never
    // below index 0), so a CR lists count_ entries.
    const int crLock = lockAt_ >= 0 ? lockAt_ : std::max(0, count_ - LockCodeVariables);
    cr1_.Build(count_, crLock, db);
    cr2_.Build(count_, crLock, db);
}

// Returns whether the frame was a host request; the answer, if any, goes through send or the
// pending queue.
bool SimHostSide::Receive(const CanFrameRecord& f, double nowMs, const SimOptions& o, const SimIdentity& id,
                          const Send& send)
{
    // Only standard data frames are host requests.
    if (f.IsRemote || f.IsExtended) return false;
    std::vector<CanFrameRecord> out;
    bool setupRead = false;
    // The substitute answer the "other" fault sends: a line-written frame of the addressed side.
    CanFrameRecord other;
    bool request = false;
    // Identifiers below the CR base belong to the drive, the rest to the CRs.
    if (f.Identifier < HostCrIdBase) {
        request = DriveRequest(f, nowMs, o, id, out);
        setupRead = f.Identifier == HostDriveIdBase + HostReadSetupOffset;
        other = Frame(HostDriveLineWritten, {o.node});
    } else {
        request = CrRequest(f, nowMs, o, id, out);
        setupRead = f.Identifier == HostCrIdBase + HostReadSetupOffset;
        other = Frame(HostCrLineWritten, {f.Payload[0]});
    }
    // No answer means no fault counters are spent and the resend key is left unchanged.
    if (out.empty()) return request;
    // A request that is the one before sent again (its answer may be slower).
    std::vector<uint8_t> key{uint8_t(f.Identifier >> 8), uint8_t(f.Identifier)};
    key.insert(key.end(), f.Payload, f.Payload + std::min<int>(f.PayloadLength, 8));
    // Only answered requests update the key, so a request counts as resent when it matches the
    // last answered one even if unanswered frames came in between.
    const bool resent = key == lastAnswered_;
    lastAnswered_ = std::move(key);
    // A dropped request still updates the resend key, so sending it again counts as a resend.
    if (faults_.drop > 0) {
        --faults_.drop;
        return true;
    }
    // "other" replaces the whole answer with the one substitute frame and takes precedence, so
    // "half" is not spent on that request.
    if (faults_.other > 0) {
        --faults_.other;
        out = {other};
    } else if (setupRead && faults_.half > 0) {
        // Keeps only the first of the two setup-read frames.
        --faults_.half;
        out.resize(1);
    }
    // One delay for the whole answer: its frames leave together.
    double delay = faults_.delayMs + (resent ? faults_.resentDelayMs : 0);
    // The random part is drawn inclusive of both ends from random_, so a given seed repeats the
    // same sequence of delays.
    if (faults_.randomMs > 0) delay += std::uniform_int_distribution<int>(0, faults_.randomMs)(random_);
    // The copy leaves a random time after the same base delay; -1 marks that no copy is sent.
    const double again =
        faults_.duplicatesMs > 0 ? delay + std::uniform_int_distribution<int>(0, faults_.duplicatesMs)(random_) : -1;
    // garble counts frames, not requests: a two-frame answer with garble 1 has only its first
    // frame inverted.
    for (CanFrameRecord& a : out) {
        if (faults_.garble > 0) {
            --faults_.garble;
            for (int k = 0; k < a.PayloadLength && k < 8; ++k) a.Payload[k] = uint8_t(~a.Payload[k]);
        }
        // With no delay the frame goes out inside this call; otherwise it waits in pending_ until
        // a Flush at or after its due time.
        if (delay > 0)
            pending_.push_back({nowMs + delay, a});
        else
            send(a);
    }
    // Copies are taken after garbling, so a garbled frame is duplicated garbled.
    if (again >= 0)
        for (const CanFrameRecord& a : out) pending_.push_back({nowMs + again, a});
    return true;
}

// Sends every frame due by nowMs in queue order, not sorted by due time, and keeps the rest.
void SimHostSide::Flush(double nowMs, const Send& send)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->dueMs <= nowMs) {
            send(it->frame);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// Two frames answer a setup read: prefix, index, id and value in the first; prefix, index, max and
// min in the second, each big-endian. Example drive index 3 with id 0x0105 and value 500: the
// first payload is 03 01 05 01 F4, five bytes; a CR puts its node byte first.
void SetupRead(const SimHostStore& s, std::vector<uint8_t> prefix, uint32_t firstId, uint32_t secondId, int i,
               std::vector<CanFrameRecord>& out)
{
    // An index past the table gives no answer at all.
    if (i < 0 || size_t(i) >= s.variables.size()) return;
    const SimSetupVariable& v = s.variables[size_t(i)];
    prefix.push_back(uint8_t(i));
    std::vector<uint8_t> a = prefix, b = prefix;
    for (uint8_t x : {Hi(v.id), Lo(v.id), Hi(v.value), Lo(v.value)}) a.push_back(x);
    for (uint8_t x : {Hi(v.max), Lo(v.max), Hi(v.min), Lo(v.min)}) b.push_back(x);
    CanFrameRecord fa = MakeDataFrame(firstId, {}), fb = MakeDataFrame(secondId, {});
    fa.PayloadLength = uint8_t(a.size());
    fb.PayloadLength = uint8_t(b.size());
    std::copy(a.begin(), a.end(), fa.Payload);
    std::copy(b.begin(), b.end(), fb.Payload);
    out.push_back(fa);
    out.push_back(fb);
}

// The verdict of a setup write, or nothing for an index the store lacks.
std::optional<uint8_t> SetupWrite(SimHostStore& s, SimHostFaults& faults, int i, uint8_t h, uint8_t l)
{
    if (i < 0 || size_t(i) >= s.variables.size()) return std::nullopt;
    // High byte first: 0x01 and 0xF4 give 500.
    const int value = h * 256 + l;
    // Every write to an existing index is recorded, including refused and out-of-range ones, for
    // Status.
    s.setupWrites.push_back({i, value});
    if (faults.refuse > 0) {
        --faults.refuse;
        // A refused write leaves the value unchanged.
        return faults.refuseByte;
    }
    SimSetupVariable& v = s.variables[size_t(i)];
    // Verdict 0 rejects a value outside min..max; verdict 1 stores it.
    if (value < v.min || value > v.max) return uint8_t(0);
    v.value = uint16_t(value);
    return uint8_t(1);
}

void ImageRead(const SimHostStore& s, const SimHostFaults& faults, uint8_t customer, int a, uint32_t firstId,
               uint32_t secondId, std::vector<CanFrameRecord>& out)
{
    // Only start addresses below copyLines * 16 are answered; copyLines 16 covers the whole image
    // and 0 answers none.
    if (a >= faults.copyLines * 16) return;
    uint8_t d[16];
    // The start address need not be a multiple of 16: the 16 bytes from it are read through
    // ImageByte.
    for (int k = 0; k < 16; ++k) d[k] = s.ImageByte(a + k, customer);
    out.push_back(Frame8(firstId, d));
    out.push_back(Frame8(secondId, d + 8));
}

// Frame 1 of a line write: the line is taken when the address fits.
void LineBegin(SimHostStore& s, bool allowed, uint8_t aH, uint8_t aL)
{
    // A new line frame always discards first words left from an earlier line.
    s.lineFirstWords.reset();
    // Only addresses 0x00, 0x10 .. 0xF0 are taken, so a whole line never runs past 0xFF; any other
    // address clears the line so its word frames are ignored.
    if (allowed && aH == 0 && aL % 16 == 0)
        s.lineAddress = aL;
    else
        s.lineAddress.reset();
}

// Frame 3: the 16 bytes are written; true when the line is complete. A
// refused or unanswered line is not written.
bool LineEnd(SimHostStore& s, const SimHostFaults& faults, const uint8_t* words)
{
    // Both earlier frames must have been taken, and line writes must be in Answer mode; otherwise
    // the started line is abandoned.
    if (!s.lineAddress || !s.lineFirstWords || faults.lineWrites != SimHostFaults::LineWrites::Answer) {
        s.lineAddress.reset();
        s.lineFirstWords.reset();
        return false;
    }
    // The address stays set after a write, so another pair of word frames writes the same line
    // again.
    const int a = *s.lineAddress;
    for (int k = 0; k < 8; ++k) s.image[size_t(a + k)] = (*s.lineFirstWords)[size_t(k)];
    for (int k = 0; k < 8; ++k) s.image[size_t(a + 8 + k)] = words[k];
    // A line that covers 0x2C (the line at 0x20) makes the image byte there replace the customer
    // id.
    if (a <= 0x2C && 0x2C < a + 16) s.customerByteWritten = true;
    s.linesWritten.push_back(a);
    s.lineFirstWords.reset();
    return true;
}

}  // namespace

// Answers drive requests; the service-request branch is checked first because it shares the drive
// identifier range.
bool SimHostSide::DriveRequest(const CanFrameRecord& f, double nowMs, const SimOptions& o, const SimIdentity&,
                               std::vector<CanFrameRecord>& out)
{
    const uint8_t* d = f.Payload;
    const int len = f.PayloadLength;
    const uint32_t id = f.Identifier;
    // A service frame needs at least two bytes with the service group in D1 to count as one.
    const bool service = id == HostDriveIdBase + HostServiceRequestOffset && len >= 2 && d[1] == ServiceGroup;
    // While the scrubber is not playing, only service frames are claimed, and nothing is answered.
    if (!o.scrubber) return service;
    SimHostStore& s = drive_;
    if (service) {
        // Service frames for another node or shorter than five bytes are claimed but unanswered.
        if (d[0] != o.node || len < 5) return true;
        // Clearing errors zeroes all eight stored codes and the newest position, then
        // acknowledges.
        if (d[2] == HostServiceClearErrors && d[3] == 0 && d[4] == 1) {
            s.errors.fill(0);
            s.newestError = 0;
            out.push_back(Frame(HostDriveServiceReply, {o.node, ServiceGroup, HostServiceClearErrors, 0}));
        } else if (d[2] == HostServiceSetupWrite && d[3] == 0 && d[4] <= 1) {
            // D4 1 turns write mode on and 0 turns it off, without a reply; other service codes
            // get no answer here.
            s.writeMode = d[4] == 1;
        }
        return true;
    }
    switch (id - HostDriveIdBase) {
    case HostReadSetupOffset:
        // The drive's setup read carries just the index in D0, with no node prefix.
        if (len >= 1) SetupRead(s, {}, HostDriveSetupFirstHalf, HostDriveSetupSecondHalf, d[0], out);
        return true;
    case HostWriteSetupOffset:
        if (len >= 3)
            if (auto verdict = SetupWrite(s, faults_, d[0], d[1], d[2]))
                out.push_back(Frame(HostDriveSetupWriteReply, {d[0], d[1], d[2], *verdict}));
        return true;
    case HostReadRuntimeOffset: {
        // A negative runtimeItems fault offers every item; otherwise the list is cut to that many.
        const size_t offered = faults_.runtimeItems < 0 ? s.runtimeItems.size()
                                                        : std::min(s.runtimeItems.size(), size_t(faults_.runtimeItems));
        if (len >= 1 && d[0] < offered) {
            const int item = s.runtimeItems[d[0]];
            const auto pin = faults_.runtimePins.find(item);
            // A pinned value is looked up by item number, but the moving value is computed from
            // the list position.
            const uint16_t v = pin != faults_.runtimePins.end() ? pin->second : s.RuntimeValue(d[0], nowMs);
            out.push_back(
                Frame(HostDriveRuntimeReply, {d[0], Hi(item), Lo(item), Hi(v), Lo(v), uint8_t(offered), 0, 0}));
        } else if (len >= 1 && d[0] == 0 && offered == 0) {
            // No runtime values: index 0 is answered with the count 0.
            out.push_back(Frame(HostDriveRuntimeReply, {0, 0, 0, 0, 0, 0, 0, 0}));
        }
        return true;
    }
    case HostReadErrorOffset:
        if (len >= 1) {
            const uint8_t k = d[0];
            // Positions 0..7 give stored codes, position 8 gives the newest position, and anything
            // higher gives 0.
            const uint8_t e = k < 8 ? s.errors[k] : k == 8 ? s.newestError : 0;
            // Without error-count the reply reports 8 errors.
            out.push_back(Frame(HostDriveErrorReply, {o.node, k, e, s.errorCount.value_or(8)}));
        }
        return true;
    case HostDriveHourMeterOffset: {
        // Each part p from 1 to hourParts is answered with the seconds divided by p, big-endian:
        // 7200 s and two parts give 7200 and then 3600; zero parts answer nothing.
        for (int p = 1; p <= s.hourParts; ++p) {
            const uint32_t v = s.hourMeterSeconds / uint32_t(p);
            out.push_back(Frame(HostDriveHourMeterReply,
                                {4, uint8_t(p), uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}));
        }
        return true;
    }
    case HostEepromLineOffset:
        if (len < 8) return true;
        // A read needs D1 and D2 zero and gives the start address in D3; a write needs D1 zero and
        // gives the address high byte in D2 and low byte in D3.
        if (d[0] == HostEepromReadLine && d[1] == 0 && d[2] == 0)
            ImageRead(s, faults_, o.customerId, d[3], HostDriveEepromFirstHalf, HostDriveEepromSecondHalf, out);
        else if (d[0] == HostEepromWriteLine && d[1] == 0)
            LineBegin(s, s.writeMode || !faults_.writeModeNeeded, d[2], d[3]);
        return true;
    case HostEepromWordsFirstOffset:
        // The first eight bytes are kept only while a line address is taken.
        if (len >= 8 && s.lineAddress)
            s.lineFirstWords = std::array<uint8_t, 8>{d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
        return true;
    case HostEepromWordsSecondOffset:
        if (len < 8) return true;
        // In Refuse mode the refusal goes out and LineEnd then abandons the line, since only
        // Answer mode writes.
        if (faults_.lineWrites == SimHostFaults::LineWrites::Refuse && s.lineAddress && s.lineFirstWords)
            out.push_back(Frame(HostDriveSetupWriteReply, {0, 0, *s.lineAddress, 0}));
        // In Silent mode neither frame is sent and the line is abandoned.
        if (LineEnd(s, faults_, d))
            out.push_back(Frame(HostDriveLineWritten, {o.node, 0, uint8_t(s.linesWritten.back())}));
        return true;
    // Offsets outside the drive's requests are not host requests.
    default: return false;
    }
}

// CR requests carry the node in D0, except the two word frames of a line write.
bool SimHostSide::CrRequest(const CanFrameRecord& f, double, const SimOptions& o, const SimIdentity& id,
                            std::vector<CanFrameRecord>& out)
{
    const uint8_t* d = f.Payload;
    const int len = f.PayloadLength;
    const uint32_t offset = f.Identifier - HostCrIdBase;
    // CR1 answers on the node chosen with cr1-node, CR2 only on node 2, and each only while it
    // plays.
    auto playing = [&](uint8_t n) { return (n == cr1Node_ && o.cr1) || (n == 2 && o.cr2); };
    // The words of a line write carry no node: they belong to the CR that got frame 1.
    if (offset == HostEepromWordsFirstOffset || offset == HostEepromWordsSecondOffset) {
        // Word frames for a CR that no longer plays, or shorter than eight bytes, are claimed and
        // ignored.
        if (!playing(uint8_t(lineCr_)) || len < 8) return true;
        SimHostStore& s = Cr(lineCr_);
        if (offset == HostEepromWordsFirstOffset) {
            if (s.lineAddress)
                s.lineFirstWords = std::array<uint8_t, 8>{d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
        } else {
            if (faults_.lineWrites == SimHostFaults::LineWrites::Refuse && s.lineAddress && s.lineFirstWords)
                out.push_back(Frame(HostCrSetupWriteReply, {uint8_t(lineCr_), 0, 0, *s.lineAddress, 0}));
            if (LineEnd(s, faults_, d))
                out.push_back(Frame(HostCrLineWritten, {uint8_t(lineCr_), 0, uint8_t(s.linesWritten.back())}));
        }
        return true;
    }
    // Frames that are too short or for a CR not playing are claimed only up to the second-words
    // offset; identifiers past it are reported as not host requests.
    if (len < 1 || !playing(d[0])) return offset <= HostEepromWordsSecondOffset;
    const uint8_t n = d[0];
    SimHostStore& s = Cr(n);
    switch (offset) {
    case HostIdentifyOffset: out.push_back(CrIdentityReply(n, id)); return true;
    case HostReadSetupOffset:
        // The CR setup read puts the node before the index, so its frames are one byte longer than
        // the drive's.
        if (len >= 2) SetupRead(s, {n}, HostCrSetupFirstHalf, HostCrSetupSecondHalf, d[1], out);
        return true;
    case HostWriteSetupOffset:
        if (len >= 4)
            if (auto verdict = SetupWrite(s, faults_, d[1], d[2], d[3]))
                out.push_back(Frame(HostCrSetupWriteReply, {n, d[1], d[2], d[3], *verdict}));
        return true;
    case HostEepromLineOffset:
        if (len < 8) return true;
        // The CR line frame is shifted one byte by the node: command in D1, zero in D2, then
        // address bytes.
        if (d[1] == HostEepromReadLine && d[2] == 0 && d[3] == 0) {
            ImageRead(s, faults_, o.customerId, d[4], HostCrEepromFirstHalf, HostCrEepromSecondHalf, out);
        } else if (d[1] == HostEepromWriteLine && d[2] == 0) {
            // CRs take line writes without write mode, and the node is remembered for the word
            // frames that follow.
            LineBegin(s, true, d[3], d[4]);
            lineCr_ = n;
        }
        return true;
    default: return true;  // 0x301, 0x303, 0x307, 0x30C: the host has no reply for these
    }
}

// Reports count_ as the number of setup variables, whatever the identity holds.
CanFrameRecord SimHostSide::CrIdentityReply(uint8_t node, const SimIdentity& id) const
{
    return Frame(HostCrIdentityReply,
                 {node, id.firmwareMajor, id.firmwareMinor, Hi(id.codeChecksum), Lo(id.codeChecksum),
                  Hi(id.eepromChecksum), Lo(id.eepromChecksum), uint8_t(count_)});
}

// Returns nothing for a line whose first word is not a host verb, an empty string on success, and
// otherwise a usage or error text.
std::optional<std::string> SimHostSide::Command(const std::string& line, SimIdentity& identity, uint8_t customerId)
{
    const std::vector<std::string> w = Words(line);
    if (w.empty() || !HostVerbs().count(w[0])) return std::nullopt;
    const std::string& verb = w[0];
    const size_t args = w.size() - 1;
    // Numbers outside lo..hi fail to parse, which every branch turns into its usage text.
    auto number = [&](size_t k, int64_t lo, int64_t hi) { return ParseInteger(w[k], lo, hi); };
    auto usage = [&](const std::string& form) { return std::string("usage: ") + form; };

    // Arms a fault counter that each matching request then spends, one per use.
    auto counter = [&](int64_t& target) -> std::string {
        if (args != 1) return usage(verb + " N");
        auto n = number(1, 0, 1'000'000'000);
        if (!n) return usage(verb + " N (0..1000000000)");
        target = *n;
        return {};
    };
    if (verb == "drop") return counter(faults_.drop);
    if (verb == "cr1-node") {
        auto n = args == 1 ? number(1, 0, 1) : std::nullopt;
        if (!n) return usage("cr1-node N (0 or 1)");
        cr1Node_ = uint8_t(*n);
        return std::string();
    }
    if (verb == "connect-reply") {
        // A connect reply nobody asked for, sent at once.
        if (args == 1 && w[1] == "drive") {
            // Queued due at 0, so the next Flush sends it whatever the time.
            pending_.push_back({0, IdentityReplyFrame(protocol::NodeScrubber, identity)});
            return std::string();
        }
        auto n = args == 2 && w[1] == "cr" ? number(2, 0, 255) : std::nullopt;
        if (!n) return usage("connect-reply drive | connect-reply cr N");
        pending_.push_back({0, CrIdentityReply(uint8_t(*n), identity)});
        return std::string();
    }
    if (verb == "half") return counter(faults_.half);
    if (verb == "garble") return counter(faults_.garble);
    if (verb == "other") return counter(faults_.other);
    if (verb == "delay") {
        auto n = args == 1 ? number(1, 0, 60000) : std::nullopt;
        if (!n) return usage("delay MS (0..60000)");
        faults_.delayMs = int(*n);
        return std::string();
    }
    if (verb == "resent-delay" || verb == "random-delay" || verb == "duplicates") {
        auto n = args == 1 ? number(1, 0, 60000) : std::nullopt;
        if (!n) return usage(verb + " MS (0..60000)");
        if (verb == "resent-delay") faults_.resentDelayMs = int(*n);
        if (verb == "random-delay") faults_.randomMs = int(*n);
        if (verb == "duplicates") faults_.duplicatesMs = int(*n);
        return std::string();
    }
    // Reseeding restarts the random delays, so a run with the same seed repeats its timings.
    if (verb == "seed") {
        auto n = args == 1 ? number(1, 0, 4294967295LL) : std::nullopt;
        if (!n) return usage("seed N (0..4294967295)");
        faults_.seed = uint32_t(*n);
        random_.seed(faults_.seed);
        return std::string();
    }
    if (verb == "refuse") {
        auto n = args >= 1 && args <= 2 ? number(1, 0, 1'000'000'000) : std::nullopt;
        // Without B the refusal byte is 00.
        auto b = args == 2 ? ParseHex(w[2], 0xFF) : std::optional<int64_t>(0);
        if (!n || !b) return usage("refuse N [B] (B hexadecimal 00..FF)");
        faults_.refuse = *n;
        faults_.refuseByte = uint8_t(*b);
        return std::string();
    }
    if (verb == "variables") {
        auto n = args == 1 ? number(1, 1, MaxSetupVariables) : std::nullopt;
        if (!n) return usage("variables N (1..255)");
        count_ = int(*n);
        identity.setupVariables = uint8_t(count_);
        // Changing the count rebuilds every store, losing earlier writes, image edits and param
        // settings.
        Rebuild();
        return std::string();
    }
    if (verb == "lock-at") {
        auto n = args == 1 ? number(1, 0, 252) : std::nullopt;
        if (!n) return usage("lock-at I (0..252)");
        lockAt_ = int(*n);
        // Once set, lock-at places the lock codes at the same index for the drive and both CRs.
        Rebuild();
        return std::string();
    }
    if (verb == "param") {
        std::optional<int64_t> v[5];
        if (args == 5) {
            v[0] = number(1, 0, 255);
            for (size_t k = 1; k < 5; ++k) v[k] = number(k + 1, 0, 65535);
        }
        if (args != 5 || !v[0] || !v[1] || !v[2] || !v[3] || !v[4]) return usage("param I ID VALUE MIN MAX");
        // The index is checked against every store before any is changed, so a failing param
        // changes none.
        for (SimHostStore* s : {&drive_, &cr1_, &cr2_})
            if (size_t(*v[0]) >= s->variables.size()) return std::string("param: no variable at index ") + w[1];
        for (SimHostStore* s : {&drive_, &cr1_, &cr2_})
            s->variables[size_t(*v[0])] = {uint16_t(*v[1]), uint16_t(*v[2]), uint16_t(*v[3]), uint16_t(*v[4])};
        return std::string();
    }
    if (verb == "firmware") {
        // Only a single dotted word parses; a missing dot or an extra argument gives the usage
        // text.
        const size_t dot = args == 1 ? w[1].find('.') : std::string::npos;
        std::optional<int64_t> maj, min;
        if (dot != std::string::npos) {
            maj = ParseInteger(w[1].substr(0, dot), 0, 255);
            min = ParseInteger(w[1].substr(dot + 1), 0, 255);
        }
        if (!maj || !min) return usage("firmware MAJ.MIN (each 0..255)");
        identity.firmwareMajor = uint8_t(*maj);
        identity.firmwareMinor = uint8_t(*min);
        return std::string();
    }
    if (verb == "errors") {
        std::array<uint8_t, 8> codes{};
        bool ok = args == 9;
        for (size_t k = 0; ok && k < 8; ++k) {
            auto c = ParseHex(w[k + 1], 0xFF);
            ok = c.has_value();
            if (ok) codes[k] = uint8_t(*c);
        }
        // NEWEST is parsed only after all eight codes parsed.
        auto newest = ok ? number(9, 0, 8) : std::nullopt;
        if (!ok || !newest) return usage("errors E0 .. E7 NEWEST (codes hexadecimal, NEWEST 0..8)");
        for (SimHostStore* s : {&drive_, &cr1_, &cr2_}) {
            s->errors = codes;
            s->newestError = uint8_t(*newest);
        }
        return std::string();
    }
    if (verb == "error-count") {
        auto n = args == 1 ? number(1, 0, 255) : std::nullopt;
        if (!n) return usage("error-count C (0..255)");
        for (SimHostStore* s : {&drive_, &cr1_, &cr2_}) s->errorCount = uint8_t(*n);
        return std::string();
    }
    if (verb == "hour-meter") {
        auto n = args == 1 ? number(1, 0, 4294967295LL) : std::nullopt;
        if (!n) return usage("hour-meter S (0..4294967295)");
        for (SimHostStore* s : {&drive_, &cr1_, &cr2_}) s->hourMeterSeconds = uint32_t(*n);
        return std::string();
    }
    if (verb == "runtime-value") {
        auto item = args == 2 ? number(1, 0, 65535) : std::nullopt;
        auto raw = args == 2 ? number(2, 0, 65535) : std::nullopt;
        if (!item || !raw) return usage("runtime-value ITEM RAW (0..65535 each)");
        // Pins are kept across rebuilds because they live in the faults, not the stores.
        faults_.runtimePins[int32_t(*item)] = uint16_t(*raw);
        return std::string();
    }
    if (verb == "runtime-items") {
        auto n = args == 1 ? number(1, 0, 255) : std::nullopt;
        if (!n) return usage("runtime-items N (0..255)");
        faults_.runtimeItems = int(*n);
        return std::string();
    }
    if (verb == "hour-parts") {
        auto n = args == 1 ? number(1, 0, 4) : std::nullopt;
        if (!n) return usage("hour-parts P (0..4)");
        for (SimHostStore* s : {&drive_, &cr1_, &cr2_}) s->hourParts = int(*n);
        return std::string();
    }
    if (verb == "copy-lines") {
        // 16 lines of 16 bytes cover the whole 256-byte image.
        auto n = args == 1 ? number(1, 0, 16) : std::nullopt;
        if (!n) return usage("copy-lines N (0..16)");
        faults_.copyLines = int(*n);
        return std::string();
    }
    if (verb == "line-writes") {
        const std::string mode = args == 1 ? w[1] : "";
        if (mode == "answer")
            faults_.lineWrites = SimHostFaults::LineWrites::Answer;
        else if (mode == "silent")
            faults_.lineWrites = SimHostFaults::LineWrites::Silent;
        else if (mode == "refuse")
            faults_.lineWrites = SimHostFaults::LineWrites::Refuse;
        else
            return usage("line-writes answer|silent|refuse");
        return std::string();
    }
    if (verb == "write-mode-needed") {
        const std::string mode = args == 1 ? w[1] : "";
        if (mode != "on" && mode != "off") return usage("write-mode-needed on|off");
        faults_.writeModeNeeded = mode == "on";
        return std::string();
    }
    if (verb == "image-save" || verb == "image-load") {
        // With no controller named, saving uses the drive and loading sets all three.
        const std::string which = args == 2 ? w[2] : "";
        if ((args != 1 && args != 2) || (args == 2 && which != "drive" && which != "cr1" && which != "cr2"))
            return usage(verb + " FILE [drive|cr1|cr2]");
        std::string error;
        const bool done =
            verb == "image-save" ? SaveImage(w[1], which, customerId, error) : LoadImage(w[1], which, error);
        return done ? std::string() : error;
    }
    // eeprom ADDR B...
    const std::string eepromUsage = usage("eeprom ADDR B... (hexadecimal, within 00..FF)");
    // Only eeprom reaches here, since every other host verb has returned.
    if (args < 2) return eepromUsage;
    const auto first = ParseHex(w[1], 0xFF);
    if (!first) return eepromUsage;
    const int64_t address = *first;
    std::vector<uint8_t> bytes;
    for (size_t k = 2; k < w.size(); ++k) {
        const auto b = ParseHex(w[k], 0xFF);
        if (!b) return eepromUsage;
        bytes.push_back(uint8_t(*b));
    }
    const int64_t end = address + int64_t(bytes.size());
    // Example: eeprom 2A 01 02 03 writes 0x2A..0x2C; end is 0x2D, within 256, and covers 0x2C so
    // the customer byte flag is set.
    if (end > 256) return eepromUsage;
    // The bytes go into all three stores.
    for (SimHostStore* s : {&drive_, &cr1_, &cr2_}) {
        for (size_t k = 0; k < bytes.size(); ++k) s->image[size_t(address) + k] = bytes[k];
        if (address <= 0x2C && 0x2C < end) s->customerByteWritten = true;
    }
    return std::string();
}

bool SimHostSide::SaveImage(const std::string& path, const std::string& which, uint8_t customerId,
                            std::string& error) const
{
    // Any other name, including empty, selects the drive.
    const SimHostStore& s = which == "cr1" ? cr1_ : which == "cr2" ? cr2_ : drive_;
    std::string bytes(256, '\0');
    // Saved through ImageByte, so an unwritten 0x2C holds the customer id in the file.
    for (int k = 0; k < 256; ++k) bytes[size_t(k)] = char(s.ImageByte(k, customerId));
    return ReplaceFile(path, bytes, "setup image ", error);
}

bool SimHostSide::LoadImage(const std::string& path, const std::string& which, std::string& error)
{
    int reason = 0;
    // Files over 1 MiB are not read; the size check below then needs exactly 256 bytes.
    const std::optional<std::string> read = ui::ReadRegularFile(path, 1 << 20, reason);
    if (!read) {
        error = "cannot read the setup image '" + path + "': " + ui::FileProblemText(reason);
        return false;
    }
    const std::string& bytes = *read;
    if (bytes.size() != 256) {
        error = "the setup image '" + path + "' has " + std::to_string(bytes.size()) + " bytes, not 256";
        return false;
    }
    for (SimHostStore* s : {&drive_, &cr1_, &cr2_}) {
        // With a name given only that store is loaded; "drive" or any other name picks the drive.
        if (!which.empty() && s != (which == "cr1" ? &cr1_ : which == "cr2" ? &cr2_ : &drive_)) continue;
        for (int k = 0; k < 256; ++k) s->image[size_t(k)] = uint8_t(bytes[size_t(k)]);
        // A loaded image supplies its own 0x2C byte instead of the customer id.
        s->customerByteWritten = true;
    }
    return true;
}

// One line of text, e.g. "variables=64 write-mode-needed=on drive.write-mode=off
// drive.writes=3:500 drive.lines=20", followed by the same three fields for cr1 and cr2.
std::string SimHostSide::Status() const
{
    std::string out;
    auto one = [&](const char* name, const SimHostStore& s) {
        out += std::string(" ") + name + ".write-mode=" + (s.writeMode ? "on" : "off") + " " + name + ".writes=";
        for (size_t k = 0; k < s.setupWrites.size(); ++k)
            out +=
                (k ? "," : "") + std::to_string(s.setupWrites[k].first) + ":" + std::to_string(s.setupWrites[k].second);
        out += std::string(" ") + name + ".lines=";
        for (size_t k = 0; k < s.linesWritten.size(); ++k) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%s%02X", k ? "," : "", unsigned(s.linesWritten[k]));
            out += buf;
        }
    };
    out += "variables=" + std::to_string(count_) + " write-mode-needed=" + (faults_.writeModeNeeded ? "on" : "off");
    one("drive", drive_);
    one("cr1", cr1_);
    one("cr2", cr2_);
    return out;
}

// Removes host options from args and returns them as command lines; other arguments stay in order.
// Example: --drop 1 --foo x leaves --foo x and returns "drop 1".
std::vector<std::string> ExtractHostOptions(std::vector<std::string>& args, std::string& error,
                                            std::optional<std::string>* configFile)
{
    std::vector<std::string> lines, rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A bare "--" or a word without the prefix has no verb and is kept.
        std::string verb = a.size() > 2 && a.compare(0, 2, "--") == 0 ? a.substr(2) : "";
        if (verb == "setup-variables") verb = "variables";
        // --config takes the next argument as the file, even when it starts with "--"; a missing
        // or empty one is an error and returns no lines.
        if (verb == "config") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--config needs a file";
                return {};
            }
            if (configFile) *configFile = args[++i];
            continue;
        }
        // Unknown options stay in args; words after them are kept as separate arguments too.
        if (!HostVerbs().count(verb)) {
            rest.push_back(a);
            continue;
        }
        // Every following argument up to the next one starting with "--" becomes an argument of
        // the command.
        std::string line = verb;
        while (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) line += " " + args[++i];
        lines.push_back(line);
    }
    args = rest;
    return lines;
}

// Help text for the host commands and the matching start options.
std::string HostHelpText()
{
    return "\nHost protocol (the drive answers while the scrubber plays, CR1/CR2 while they play;\n"
           "each command also works as a start option, e.g. --drop 1):\n"
           "  --config FILE        the configuration database the setup variables and runtime\n"
           "                       items are built from (default: config.mdb beside the program,\n"
           "                       when it is there and can be read)\n"
           "  --setup-variables N  setup variables each controller reports (1..255, default 64)\n"
           "  variables N          the same at run time (the stores are built anew)\n"
           "  lock-at I            the four lock-code variables at indexes I..I+3\n"
           "  param I ID VALUE MIN MAX   setup variable at index I\n"
           "  firmware MAJ.MIN     firmware version in the identity replies\n"
           "  errors E0 .. E7 NEWEST     stored error codes (hex) and the newest position\n"
           "  error-count C        error count in the error replies (default 8)\n"
           "  hour-meter S         hour meter in seconds\n"
           "  hour-parts P         answer only hour-meter parts 1..P\n"
           "  runtime-value ITEM RAW     runtime item ITEM always reads RAW\n"
           "  runtime-items N      offer only the first N runtime items (0..255)\n"
           "  eeprom ADDR B...     setup EEPROM bytes (hex) from ADDR\n"
           "  delay MS             every answer leaves MS ms after its request (a request sent\n"
           "                       again is answered again: a line re-sent before its answer\n"
           "                       left is answered twice, the second late)\n"
           "  resent-delay MS      an answer to a request that is the one before sent again\n"
           "                       leaves MS ms later still\n"
           "  random-delay MS      each answer leaves a random 0..MS ms later still\n"
           "  duplicates MS        every answer goes out twice, the second a random 0..MS ms\n"
           "                       after the first\n"
           "  seed N               seed of the random times (default 1)\n"
           "  drop N               the next N requests get no answer\n"
           "  half N               the next N setup reads get only their first half\n"
           "  garble N             the next N answer frames go out with every byte inverted\n"
           "  other N              the next N requests are answered with 0x091 (CR 0x351)\n"
           "  refuse N [B]         the next N setup writes are refused with byte B (hex, default 00)\n"
           "  cr1-node N           CR1 announces and answers with node byte N (0 or 1, default 1)\n"
           "  connect-reply drive | connect-reply cr N   send a connect reply nobody asked for\n"
           "                       (0x087, or 0x347 with node byte N)\n"
           "  copy-lines N         answer the setup copy's reads of the first N lines only (0..16)\n"
           "  line-writes answer|silent|refuse  setup line writes acknowledged (0x08E), left\n"
           "                       unanswered, or refused with 0x08C [0 0 A 0] (\"F7\"); a line not\n"
           "                       acknowledged is not written\n"
           "  write-mode-needed on|off  on (default): the drive takes setup line writes only\n"
           "                       after a write-mode request (0x001 [node 03 18 00 01]); off:\n"
           "                       it takes them and answers 0x091 [node 00 aL] without one\n"
           "  image-save FILE [drive|cr1|cr2]  write the 256-byte setup image to FILE\n"
           "  image-load FILE [drive|cr1|cr2]  load it from FILE (every controller without a name)\n";
}

}  // namespace sim
