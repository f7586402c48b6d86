#pragma once
// Reading back the XML files the program writes, element by element.
#include <string>
#include <vector>

#include "file/XmlDoc.h"

// An attribute's text, or `missing` where the element lacks it or is itself missing.
inline std::string AttrOr(const XmlNode& node, const char* name, const char* missing)
{
    const char* value = node ? node.Element()->Attribute(name) : nullptr;
    return value != nullptr ? value : missing;
}

// An attribute's text; "(none)" where it is missing, so that a check tells missing from empty.
inline std::string Attr(const XmlNode& node, const char* name)
{
    return AttrOr(node, name, "(none)");
}

// An attribute's number; 0 where it is missing.
inline double Decimal(const XmlNode& node, const char* name)
{
    return node.Element()->DoubleAttribute(name, 0.0);
}

// The children of that name (every child without one), in order; none under a missing element.
inline std::vector<XmlNode> Children(const XmlNode& parent, const char* name = "")
{
    std::vector<XmlNode> children;
    for (XmlNode child = parent ? parent.FirstChild(name) : XmlNode(); child; child = child.NextSibling(name))
        children.push_back(child);
    return children;
}
