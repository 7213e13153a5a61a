// Dispatch of the simulator's messages on the SimConnect thread.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/sim_client.h"
#include "link/psx_server.h"
#include "link/sim_internal.h"
#include "link/sim_queues.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

// Used without a lock by the dispatch loop and the handlers, which run on the same thread. It
// carries errors and the quit signal out of the library callback.
SimClientState g_simClientState;

namespace {

// Distance between two successive position replies. At 480 knots, 10 nautical miles take 75
// seconds, so normal flight between close replies stays far below it.
constexpr double kTeleportNm = 10.0;
constexpr double kGroundInfoMaxFeet = 2500.0;
constexpr std::size_t kTitleCharacters = 48;

// The first block of a reply; false (with a log line) when the reply is shorter than the block.
template <typename Block>
bool lf_readBlock(const ScRecvSimObjectData& reply, Block& block) {
  // A reply longer than the block is accepted and its tail ignored.
  if (reply.data == nullptr || reply.dataSize < sizeof(Block)) {
    gf_logLine(fmt::format("! SimConnect reply {} too short: {} bytes", reply.requestId, reply.dataSize));
    return false;
  }
  // Copied rather than cast, since the reply bytes need not be aligned for Block. Block must be
  // trivially copyable.
  std::memcpy(&block, reply.data, sizeof(Block));
  return true;
}

// A text field of a reply: up to its first NUL, at most `limit` bytes.
std::string lf_replyText(const ScRecvSimObjectData& reply, std::size_t limit) {
  if (reply.data == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(reply.data);
  // The search stays within the bytes received; a text without a NUL is returned with all n of
  // them.
  const std::size_t n = std::min<std::size_t>(reply.dataSize, limit);
  const void* nul = std::memchr(text, '\0', n);
  return std::string(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : n);
}

// The first `count` UTF-8 characters of a text.
std::string lf_firstCharacters(const std::string& text, std::size_t count) {
  // Counts characters rather than bytes, so a multi-byte character is never cut in half. Example:
  // the bytes 41 C3 A9 with count 2 move the end to 1, then to 2 and past the continuation byte to
  // 3.
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size() && characters < count; ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
  }
  return text.substr(0, end);
}

// Fixed ASCII ranges make the result independent of the locale. The range from tab to carriage
// return also covers line feed, vertical tab and form feed.
bool lf_isAsciiAlnumOrSpace(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         (c >= '\t' && c <= '\r');
}

// Removes the entry at i; the last entry takes its place.
template <typename T>
void lf_eraseUnordered(std::vector<T>& list, std::size_t i) {
  // Needs a valid index into a non-empty list. It avoids shifting the rest but changes the order,
  // so indexes and iterators kept from before must not be used afterwards.
  list[i] = std::move(list.back());
  list.pop_back();
}

// The meaning of d1 and d2 depends on the kind: height and pitch for STATIC_CG, ground altitude
// and height above ground for GROUND_INFO. AI_CREATED_LIVE uses d2 alone, for the height above
// ground.
void lf_post(SimResultKind kind, std::uint32_t objectId, std::int32_t value, double d1, double d2) {
  SimResult result;
  result.objectId = static_cast<std::int32_t>(objectId);
  result.value = value;
  result.kind = kind;
  result.d1 = d1;
  result.d2 = d2;
  gf_postSimResult(result);
}

// Checks whether the program can work with the simulator that answered. An error thrown here
// travels through lf_dispatch and lf_dispatchRound to SimClient, which shows it and leaves its
// loop.
void lf_onOpen(const ScRecvOpen& open) {
  // The name field may be filled to its end without a NUL, so the length is bounded by the array.
  const std::size_t nameLength = strnlen(open.applicationName, sizeof open.applicationName);
  const std::string rawName(open.applicationName, nameLength);
  if (rawName.empty()) {
    gf_logLine("! Simulator name empty?");
    return;
  }
  g_simConnected = true;
  gf_requestRepaint(WindowBand::Information);
  std::string name;
  // Drops bytes outside ASCII letters, digits and white space, so that "Sim® v5" becomes "Sim v5"
  // and the comparisons below see plain text.
  for (const char c : rawName) {
    if (lf_isAsciiAlnumOrSpace(static_cast<unsigned char>(c))) name += c;
  }
  if (name == "KittyHawk" || name == "SunRise") throw UserErrorException(user_err::otherSimFamily, name);
  const std::string text = fmt::format("{} ({}.{}.{}.{})", name, open.applicationVersionMajor,
                                       open.applicationVersionMinor, open.applicationBuildMajor,
                                       open.applicationBuildMinor);
  gf_logLine(text + " connected ");
  g_simulatorText = text;
  gf_requestRepaint(WindowBand::Information);
  const std::string installPath = SIM_INSTALL_PATH.getValue();
  const int version = g_p3dVersion.load();
  const auto pathNames = [&installPath](const char* lower, const char* upper) {
    return installPath.find(lower) != std::string::npos || installPath.find(upper) != std::string::npos;
  };
  // The version named by the simulator must agree with the install path or with the configured
  // version. Example: a text with "v5" passes when g_p3dVersion is 5, but is refused when that is
  // 6 and the path does not name v5.
  const bool accepted =
      (text.find("v5") != std::string::npos && (pathNames("v5", "V5") || version == 5)) ||
      (text.find("v6") != std::string::npos && (pathNames("v6", "V6") || version == 6));
  if (accepted) {
    // Takes away the waiting message that SimClient put up before connecting.
    gf_clearStatus();
    return;
  }
  ALL_INSTALL_PATH.enable(true);
  throw UserErrorException(user_err::wrongSimVersion, text);
}

// SimConnect reports a failed request here some time after the call. Where the request matters,
// sendId tells which call it was.
void lf_onException(const ScRecvException& exception) {
  switch (exception.exception) {
    case ScException::UnrecognizedId: {
      const UserAircraftState user = g_userAircraft.get();
      // Before a real user position has arrived this exception is passed over in silence.
      if (!gf_inNoPositionBox(user.lat, user.lon)) gf_logWarning("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
      break;
    }
    case ScException::VersionMismatch:
      throw UserErrorException(user_err::simConnectVersion, exception.index);
    case ScException::TooManyObjects:
      gf_showStatus("SimConnect: too many objects (max 1000)", true);
      break;
    case ScException::InvalidDataSize:
      gf_logLine("SIMCON EXCEP 19");
      break;
    case ScException::CreateObjectFailed: {
      // The failed creation is found by its send id, because no object id exists yet. Exceptions
      // of unknown send ids are dropped.
      const auto found = std::find_if(g_pendingCreations.begin(), g_pendingCreations.end(),
                                      [&](const PendingCreation& p) { return p.sendId == exception.sendId; });
      if (found == g_pendingCreations.end()) break;
      // Copied before the erase, which overwrites or removes the entry that found points to.
      const std::uint32_t hexid = found->hexid;
      lf_eraseUnordered(g_pendingCreations, static_cast<std::size_t>(found - g_pendingCreations.begin()));
      // Static aircraft are numbered from 0 after their counter wraps: every hexid names an aircraft.
      lf_post(CREATE_FAILED, 0, static_cast<std::int32_t>(hexid), 0, 0);
      break;
    }
    case ScException::LoadFlightPlanFailed:
      gf_logWarning("Simconnect Exception: load flight plan failed");
      break;
    case ScException::OperationInvalidForObjectType:
      gf_logLine("SIMCON EXCEP 24");
      break;
    default:
      gf_logWarning(fmt::format("SIMCON EXCEP {}", static_cast<std::uint32_t>(exception.exception)));
      break;
  }
}

void lf_onEvent(const ScRecvEvent& event) {
  switch (event.eventId) {
    case EVENT_SIM:
      // This flag also switches the silence watch in lf_dispatchRound on and off.
      g_flightRunning = event.data == 1;
      g_flightRunningShown = event.data == 1;
      gf_requestRepaint(WindowBand::Information);
      break;
    case EVENT_POSITION_CHANGED:
      gf_logWarning("User ac position changed");
      gf_requestExit(ExitState::RESTART, 30);
      break;
    case EVENT_FLIGHT_LOADED:
      gf_logWarning("Flight loaded");
      // Comes before the exit request, as the restart clears the stored position from which the
      // stand is worked out.
      lf_storeUserStand();
      gf_requestExit(ExitState::RESTART, 30);
      break;
    default:
      break;
  }
}

// The event brings an id but no callsign. A new id is therefore only noted here, and
// lf_matchNewObject links it to a pending creation when its data reply arrives.
void lf_onObjectAddRemove(const ScRecvEventObjectAddRemove& event) {
  if (event.objectType != ScSimObjectType::Aircraft) return;
  const std::uint32_t objectId = event.data;
  if (event.eventId == EVENT_OBJECT_ADDED) {
    if (objectId > g_userObjectId.load()) g_newObjectIds.push_back(objectId);
  } else if (event.eventId == EVENT_OBJECT_REMOVED) {
    // Posted without asking whether the object was created by this program, so the receiver must
    // cope with unknown ids.
    lf_post(OBJECT_REMOVED, objectId, 0, 0, 0);
  }
}

void lf_onUserPosition(const ScRecvSimObjectData& reply) {
  UserAircraftState state;
  if (!lf_readBlock(reply, state)) return;
  // Clamped before the state is stored, so readers of g_userAircraft get no negative altitude from
  // a reply.
  if (state.altitude < 0) state.altitude = 0;
  g_userAircraft.set(state);
  SimClientState& client = g_simClientState;
  // The previous position is tested first: while it lies in the no-position box, there is nothing
  // to measure the jump from.
  if (!gf_inNoPositionBox(client.previousLat, client.previousLon) &&
      gf_distanceNm(LatLon{client.previousLat, client.previousLon}, LatLon{state.lat, state.lon}) > kTeleportNm) {
    gf_logLine("Teleport");
    gf_requestExit(ExitState::RESTART, 30);
  }
  // Updated after a jump as well, so one teleport is reported once and not with each following
  // reply.
  client.previousLat = state.lat;
  client.previousLon = state.lon;
  const std::string stand = gf_nearestStandName(LatLon{state.lat, state.lon});
  // Works on changes only: a new stand is shown, leaving a stand clears the text, and an unchanged
  // stand causes no repaint.
  if (!stand.empty() && stand != client.lastStand) {
    g_userStand = stand;
    gf_requestRepaint(WindowBand::Information);
  } else if (stand.empty() && !client.lastStand.empty()) {
    g_userStand = std::string();
    gf_requestRepaint(WindowBand::Information);
  }
  client.lastStand = stand;
  if (g_rtProfessional) g_simUtcTime = gf_zuluToUnixSeconds(state.zuluYear, state.zuluDayOfYear, state.zuluTime);
  // From here on, gf_isAiObjectId and the handlers below measure object ids against the real user
  // id instead of the initial 2.
  g_userObjectId = reply.objectId;
}

void lf_onUserTitle(const ScRecvSimObjectData& reply) {
  // The title has variable length, so the reply's own size is the limit for reading it; the cut to
  // 48 characters follows.
  const std::string title = lf_firstCharacters(lf_replyText(reply, reply.dataSize), kTitleCharacters);
  if (title.empty()) {
    gf_logLine("! title of your ac is empty?");
    return;
  }
  SimClientState& client = g_simClientState;
  // Compares the shortened titles, so repeated replies neither repaint nor log again.
  if (title == client.userTitle) return;
  g_userAircraftTitle = title;
  gf_requestRepaint(WindowBand::Information);
  // lf_spanFromTitle reads this copy, so the title can help with an unknown model only if its
  // reply came before the model's.
  client.userTitle = title;
  gf_logIndented("SimConnect: User aircraft title: " + title);
}

// The half span of a model deduced from the title, or 0 when the title names none.
double lf_spanFromTitle(std::string& model, std::string& summary) {
  const std::string& title = g_simClientState.userTitle;
  // 13 is the nine-character prefix, including its space, plus a four-character type. On a match
  // model and summary are replaced; otherwise both stay as they were.
  if (title.size() < 13) return 0;
  for (const char* type : {"A319", "A320", "A321"}) {
    if (title.starts_with(std::string("Aerosoft ") + type)) {
      model = type;
      summary = "SimConnect: User aircraft model deduced from title: " + model;
      return gf_halfWingSpan(model);
    }
  }
  return 0;
}

// Finds wing span and category in steps: special models first, then the model as a type code, then
// the title, and at last the largest span.
void lf_userAtcModel(const ScRecvSimObjectData& reply) {
  std::string model = lf_replyText(reply, sizeof(UserAtcModelBlock));
  if (model.empty()) throw UserErrorException(user_err::atcModelMissing);
  gf_logIndented(fmt::format("model raw: {} ", model));
  std::string summary = "SimConnect: User aircraft model: " + model;
  // These models are not looked up: they take the span of an E190 and the light category, and
  // count as known.
  if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
    g_userModelKnown = true;
    gf_requestRepaint(WindowBand::Information);
    g_userHalfWingSpan = gf_halfWingSpan("E190");
    g_userCategory = static_cast<std::int32_t>(AircraftCategory::Light);
    return;
  }
  double span = 0;
  bool known = false;
  // Longer texts cannot be a type code and go straight to the title. For short ones,
  // g_maxHalfWingSpan as the result is read as type not found.
  if (model.size() <= 4) {
    span = gf_halfWingSpan(model);
    known = span != g_maxHalfWingSpan;
  }
  if (!known) {
    span = lf_spanFromTitle(model, summary);
    known = span != 0;
  }
  if (known) {
    g_userHalfWingSpan = span;
    g_userModelKnown = true;
    gf_requestRepaint(WindowBand::Information);
    // Spans are kept in nautical miles: 0.0097 * 1852 = 17.96, logged as 18.0 meter.
    summary += fmt::format(", half wing span: {:.1F} meter", span * 1852.0);
  } else {
    g_userHalfWingSpan = g_maxHalfWingSpan;
    g_userModelKnown = false;
    gf_requestRepaint(WindowBand::Information);
    gf_showStatus("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
  }
  // Uses the model as it stands now, which may be the one deduced from the title.
  const AircraftCategory category = gf_categoryOfType(model);
  g_userCategory = static_cast<std::int32_t>(category);
  summary += fmt::format(", category: {}", gf_categoryName(static_cast<std::int32_t>(category)));
  gf_logIndented(summary);
}

void lf_onUserAtcModel(const ScRecvSimObjectData& reply) {
  try {
    // Errors meant for the user pass through unchanged, while any other standard exception while
    // reading the model is reported as a missing user aircraft.
    lf_userAtcModel(reply);
  } catch (const UserErrorException&) {
    throw;
  } catch (const std::exception&) {
    throw UserErrorException(user_err::noUserAircraft);
  }
}

void lf_onSimObjectData(const ScRecvSimObjectData& reply) {
  switch (reply.requestId) {
    case REQUEST_AI_STATIC_CG: {
      AiStaticCgBlock block;
      if (lf_readBlock(reply, block)) lf_post(STATIC_CG, reply.objectId, 0, block.staticCgHeight, block.staticPitch);
      break;
    }
    case REQUEST_USER_TITLE:
      lf_onUserTitle(reply);
      break;
    case REQUEST_USER_ATC_MODEL:
      lf_onUserAtcModel(reply);
      break;
    case REQUEST_USER_ON_GROUND: {
      SimInt64Block onGround = 0;
      if (lf_readBlock(reply, onGround)) {
        const UserAircraftState user = g_userAircraft.get();
        // The ground flag counts only after a real position has been received. Until then
        // g_userPositionKnown is not set here, which keeps lf_storeUserStand from working with an
        // empty position.
        if (!gf_inNoPositionBox(user.lat, user.lon)) {
          g_userOnGround = onGround != 0;
          g_userPositionKnown = true;
        }
      }
      // Set even when the reply could not be read: the tick stands for the arrival of the reply,
      // not for its content.
      g_simSecondTick = true;
      break;
    }
    case REQUEST_USER_POSITION:
      lf_onUserPosition(reply);
      break;
    default:
      break;
  }
}

// Pairs a new object with the creation that asked for it, using the callsign as the key, since the
// request knew no object id.
void lf_matchNewObject(std::uint32_t objectId, const AiInRangeBlock& block) {
  const std::string_view atcId = gf_atcIdOf(block);
  const auto found = std::find_if(g_pendingCreations.begin(), g_pendingCreations.end(),
                                  [&](const PendingCreation& p) { return p.callsign == atcId; });
  // A static aircraft may carry hexid 0 (its counter wraps to 0): only a missing creation is unknown.
  if (found == g_pendingCreations.end()) {
    gf_logWarning(fmt::format("just created, but not by {}, oid: {}, callsign \"{}\" unknown", SIM_CLIENT_NAME,
                              objectId, atcId));
    return;
  }
  const std::uint32_t hexid = found->hexid;
  lf_eraseUnordered(g_pendingCreations, static_cast<std::size_t>(found - g_pendingCreations.begin()));
  // Done before the result is posted, so these calls have been made by the time the object is
  // announced.
  lf_releaseAndFreezeAi(objectId);
  // The number range tells the kinds apart: hexids up to STATIC_HEXID_LIMIT are static aircraft,
  // higher ones live traffic.
  if (hexid <= STATIC_HEXID_LIMIT) {
    lf_post(AI_CREATED_STATIC, objectId, static_cast<std::int32_t>(hexid), 0, 0);
  } else {
    lf_post(AI_CREATED_LIVE, objectId, static_cast<std::int32_t>(hexid), 0, block.heightAboveGround);
  }
}

void lf_onSimObjectDataByType(const ScRecvSimObjectData& reply) {
  if (reply.requestId != REQUEST_AI_IN_RANGE || reply.objectId <= g_userObjectId.load()) return;
  AiInRangeBlock block;
  if (!lf_readBlock(reply, block)) return;
  // The first reply for a noted id serves to match it; later replies for the same object fall
  // through to the ground information.
  const auto added = std::find(g_newObjectIds.begin(), g_newObjectIds.end(), reply.objectId);
  if (added != g_newObjectIds.end()) {
    // Removed before matching, so an object of unknown origin is logged once and not with each
    // reply.
    lf_eraseUnordered(g_newObjectIds, static_cast<std::size_t>(added - g_newObjectIds.begin()));
    lf_matchNewObject(reply.objectId, block);
    return;
  }
  const std::string_view atcId = gf_atcIdOf(block);
  // The empty test must precede back(), which is undefined for an empty text. A callsign such as
  // "ABC1*" gets no ground information, and 2500 feet itself is still included.
  if (block.heightAboveGround <= kGroundInfoMaxFeet && !atcId.empty() && atcId.back() != '*') {
    lf_post(GROUND_INFO, reply.objectId, static_cast<std::int32_t>(block.onGround), block.groundAltitude,
            block.heightAboveGround);
  }
}

// The simulator's frames set the pace for sending: queued requests leave on this thread, once per
// frame event.
void lf_onFrame(const ScRecvEventFrame& frame) {
  lf_flushSimQueues();
  // The shown rate is refreshed with every 30th frame, about once a second at 30 frames per
  // second.
  if (++g_simClientState.frameCount >= 30) {
    g_frameRate = frame.frameRate;
    g_simClientState.frameCount = 0;
  }
}

// The message as its own struct; null (with a log line) when it is shorter than that struct.
template <typename Message>
const Message* lf_as(const ScRecv& message, std::uint32_t size) {
  // The size test is what makes the downcast valid; the caller must have picked Message according
  // to the message id.
  if (size < sizeof(Message)) {
    gf_logLine(fmt::format("! SimConnect message {} too short: {} bytes", static_cast<std::uint32_t>(message.id), size));
    return nullptr;
  }
  return static_cast<const Message*>(&message);
}

void lf_handle(const ScRecv& message, std::uint32_t size) {
  switch (message.id) {
    case ScRecvId::Exception:
      if (const auto* m = lf_as<ScRecvException>(message, size)) lf_onException(*m);
      break;
    case ScRecvId::Open:
      if (const auto* m = lf_as<ScRecvOpen>(message, size)) lf_onOpen(*m);
      break;
    case ScRecvId::Quit:
      // Only flags are set here; lf_dispatchRound sees them after the library call has returned,
      // and SimClient then closes the connection.
      g_flightRunning = false;
      g_simClientState.connectionLost = true;
      break;
    case ScRecvId::Event:
      if (const auto* m = lf_as<ScRecvEvent>(message, size)) lf_onEvent(*m);
      break;
    case ScRecvId::EventObjectAddRemove:
      if (const auto* m = lf_as<ScRecvEventObjectAddRemove>(message, size)) lf_onObjectAddRemove(*m);
      break;
    case ScRecvId::EventFilename:
      // SimConnect delivers events that carry a file name, such as a loaded flight, as this
      // message type. The steps match those for EVENT_FLIGHT_LOADED in lf_onEvent.
      gf_logWarning("New file loaded");
      lf_storeUserStand();
      gf_requestExit(ExitState::RESTART, 30);
      break;
    case ScRecvId::EventFrame:
      if (const auto* m = lf_as<ScRecvEventFrame>(message, size)) lf_onFrame(*m);
      break;
    case ScRecvId::SimObjectData:
      if (const auto* m = lf_as<ScRecvSimObjectData>(message, size)) lf_onSimObjectData(*m);
      break;
    case ScRecvId::SimObjectDataByType:
      if (const auto* m = lf_as<ScRecvSimObjectDataByType>(message, size)) lf_onSimObjectDataByType(*m);
      break;
    case ScRecvId::AssignedObjectId:
    // Named here so that they are not logged as unknown.
    case ScRecvId::ClientData:
      break;
    default:
      gf_logLine(fmt::format("! Unknown Dispatch dwID {}", static_cast<std::uint32_t>(message.id)));
      break;
  }
}

}  // namespace

// The callback given to SimConnect_CallDispatch. No exception may unwind through the library, so a
// failure is kept for lf_dispatchRound to rethrow.
void lf_dispatch(const ScRecv* message, std::uint32_t size, void* /*context*/) {
  SimClientState& client = g_simClientState;
  // Noted ahead of the early returns, so even a message that is then ignored counts as a sign of
  // life.
  client.lastMessage = gf_steadyNow();
  client.probeSent = false;
  // After a handler failed, or the simulator quit, the rest of the batch is not handled.
  if (client.handlerException || client.connectionLost) return;
  // The header must be complete before lf_handle reads the message id from it.
  if (message == nullptr || size < sizeof(ScRecv)) return;
  try {
    lf_handle(*message, size);
  } catch (...) {
    client.handlerException = std::current_exception();
  }
}

}  // namespace vrx
