#include "scan/scan_report_json.h"

#include "platform/json_writer.h"
#include "scan/scan_session.h"

namespace tavrin {

namespace {

void WriteInventory(JsonWriter& json, const std::vector<InventoryEntry>& inventory) {
  json.Key(L"inventory");
  json.BeginArray();
  for (const InventoryEntry& entry : inventory) {
    json.BeginObject();
    json.OptionalMember(L"category", entry.category);
    json.OptionalMember(L"location", entry.location);
    json.OptionalMember(L"name", entry.name);
    json.OptionalMember(L"user", entry.user);
    json.OptionalMember(L"command", entry.command);
    json.OptionalMember(L"file", entry.file);
    json.Member(L"fileExists", entry.fileExists);
    json.OptionalMember(L"signer", entry.signer);
    json.OptionalMember(L"sha256", entry.sha256);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

std::string ScanTwinText(const ScanSession& session, ResultSet& results, uint64_t endTime) {
  const ScanTwinFacts& facts = session.twin;
  JsonWriter json;
  json.BeginObject();
  WriteTwinHead(json, facts.kind, facts.header, facts.windowsVersion);
  json.Key(L"options");
  json.BeginObject();
  for (const auto& [name, value] : facts.textOptions) json.Member(name, value);
  for (const auto& [name, value] : facts.flagOptions) json.Member(name, value);
  json.EndObject();
  json.OptionalMember(L"scanUser", facts.header.scanUser);
  WriteTwinTimes(json, session.startTime, endTime);
  json.Member(L"outcome", session.cancelled ? L"cancelled" : L"completed");
  json.Member(L"report", session.reportPath.substr(session.reportPath.find_last_of(L'\\') + 1));
  WriteTwinFindings(json, CollectTwinRows(results));
  WriteInventory(json, session.inventory);
  json.EndObject();
  return json.Text();
}

bool WriteScanTwin(ScanSession& session, ResultSet& results, uint64_t endTime) {
  session.twinPath.clear();
  if (session.twin.kind.empty() || session.reportPath.empty()) return false;
  return WriteTwinBeside(session.reportPath, ScanTwinText(session, results, endTime), session.twinPath);
}

}  // namespace tavrin
