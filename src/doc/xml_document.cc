// Placeholder bodies; the loader and writer follow.
#include "doc/xml_document.h"

namespace kestrune {

std::string XmlTree::ToText() const { return {}; }
void XmlTree::WriteNode(int32_t, std::string&) const {}
bool XmlTree::Load(std::string_view, bool, bool) { Clear(); return false; }
void XmlTree::Clear() { *this = XmlTree(); }
int XmlTree::CheckIndex(int32_t) const { return -1; }
bool XmlTree::GetNode(int32_t, XmlNode&) const { return false; }
void XmlTree::RemoveNode(int32_t) {}
void XmlTree::ReleaseSubtree(int32_t) {}
bool XmlTree::UpdateNode(int32_t, const std::optional<std::string>&, const std::optional<std::string>&,
                         const std::optional<std::vector<XmlAttribute>>&, std::optional<int>) { return false; }
int32_t XmlTree::AddNode(std::optional<int32_t>) { return -1; }
int32_t XmlTree::ResolvePath(std::string_view) const { return -1; }
std::string XmlTree::PathOf(int32_t) const { return {}; }
bool XmlTree::GetNodeByPath(std::string_view, XmlNode&) const { return false; }
void XmlTree::EditAttributeText(std::vector<XmlAttribute>&, char, std::string&) {}
int32_t XmlTree::ResolveStep(int32_t, std::string_view) const { return -1; }
std::string XmlTree::NameOf(int32_t) const { return {}; }
int XmlTree::ExtractCdata(std::string&) { return 0; }
bool XmlTree::Parse(std::string_view, bool) { return false; }
std::vector<std::string> XmlTree::SplitOutsideQuotes(std::string_view, char) { return {}; }
std::string XmlTree::CloseTagName(std::string_view) { return {}; }
bool XmlTree::ParseTag(std::string_view, std::size_t, bool, XmlNode&) const { return false; }
std::string XmlTree::MakeMarker(std::string_view, int) { return {}; }
std::string XmlTree::RestoreCdata(std::string_view bytes) const { return std::string(bytes); }
bool XmlTree::ConvertEncoding(std::string&, bool) { return false; }
const XmlNode* XmlTree::Live(int32_t) const { return nullptr; }
XmlNode* XmlTree::LiveMutable(int32_t) { return nullptr; }

bool XmlDocument::CreateRoot(std::string_view) { return false; }
bool XmlDocument::LoadText(std::string_view b, bool f, bool q) { return tree_.Load(b, f, q); }
bool XmlDocument::SaveFile(std::string_view) const { return false; }
void XmlDocument::Clear() { tree_.Clear(); }
bool XmlDocument::QueryRootName(std::string&) const { return false; }
bool XmlDocument::QueryChildCount(std::string_view, int& count) const { count = 0; return false; }
bool XmlDocument::GetChildNames(std::string_view, std::vector<std::string>& n) const { n.clear(); return false; }
std::string XmlDocument::GetText(std::string_view) const { return {}; }
bool XmlDocument::GetAttributeNames(std::string_view, std::vector<std::string>& n) const { n.clear(); return false; }
bool XmlDocument::GetAttribute(std::string_view, std::string_view, std::string&) const { return false; }
bool XmlDocument::AddChild(std::string_view, std::string_view, std::string_view) { return false; }
bool XmlDocument::AddAttribute(std::string_view, std::string_view, std::string_view) { return false; }
bool XmlDocument::RemoveNode(std::string_view) { return false; }
bool XmlDocument::RemoveAttribute(std::string_view, std::string_view) { return false; }
bool XmlDocument::SetName(std::string_view, std::string_view) { return false; }
bool XmlDocument::SetText(std::string_view, std::string_view) { return false; }
bool XmlDocument::RenameAttribute(std::string_view, std::string_view, std::string_view) { return false; }
bool XmlDocument::SetAttribute(std::string_view, std::string_view, std::string_view) { return false; }
std::string XmlDocument::RootName(bool& found) const { found = false; return {}; }
std::string XmlDocument::RootName() const { return {}; }
int XmlDocument::ChildCount(std::string_view, bool& found) const { found = false; return 0; }
int XmlDocument::ChildCount(std::string_view) const { return 0; }
int XmlDocument::AttributeCount(std::string_view, bool& found) const { found = false; return 0; }
int XmlDocument::AttributeCount(std::string_view) const { return 0; }

}  // namespace kestrune
