// How deeply the elements of an XML text nest, found by a scan that never recurses. TinyXML's
// parser recurses once per level of nesting, so a file nested deeply enough would end the process
// on its stack before the parser could refuse it.
#pragma once
#include <string_view>

// Far deeper than any server configuration (three levels), and shallow enough for the parser's
// recursion on a small thread stack or under the sanitizers.
constexpr int kMaxXmlDepth = 256;

// True when no element of text lies deeper than maxDepth levels (a root element is at level 1) as
// TinyXML's parser reads it (legacy encoding): comments, CDATA sections, declarations, quoted
// attribute values, self-closing tags and the other markup it skips are honoured, and the scan
// ends where the parser stops reading (a zero byte, text outside the root, an unclosed construct).
// Text the parser would refuse for another reason may pass.
bool XmlDepthWithin(std::string_view text, int maxDepth);
