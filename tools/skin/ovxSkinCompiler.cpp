#include "ovxSkinCompiler.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace
{
// A statement's single argument as a type number.
int typeArgument(const ovxSkinNode& n, int lo, int hi)
{
    if (n.args.size() != 1 || n.args[0].kind != ovxSkinValue::Kind::Number ||
        n.args[0].number != std::floor(n.args[0].number) || n.args[0].number < lo || n.args[0].number > hi)
        throw ovxSkinError(n.where() + ": " + n.key + " takes one type number in " + std::to_string(lo) + " .. " +
                           std::to_string(hi));
    return static_cast<int>(n.args[0].number);
}

std::string nameArgument(const ovxSkinNode& n)
{
    if (n.args.size() != 1 || n.args[0].kind == ovxSkinValue::Kind::Colour || n.args[0].text.empty())
        throw ovxSkinError(n.where() + ": " + n.key + " takes one name");
    const std::string& t = n.args[0].text;
    if (t.find("..") != std::string::npos || t.find('/') != std::string::npos || t.find('\\') != std::string::npos)
        throw ovxSkinError(n.where() + ": '" + t + "' must be a plain file or object name");
    return t;
}
// The caption or XRC name by which "without" names a statement of a panel, or "".
std::string withoutKey(const ovxSkinNode& n)
{
    if (n.args.size() == 1 && (n.args[0].kind == ovxSkinValue::Kind::Word || n.args[0].kind == ovxSkinValue::Kind::String))
        return n.args[0].text;
    return std::string();
}

ovxSkinNode resolveLikePanel(const ovxSkinNode& panel, const std::vector<ovxSkinNode>& panels)
{
    const ovxSkinNode* like = panel.find("like");
    if (!like)
    {
        if (panel.find("without"))
            throw ovxSkinError(panel.find("without")->where() + ": without needs like");
        return panel;
    }
    const std::string base = nameArgument(*like);
    const ovxSkinNode* from = nullptr;
    for (const ovxSkinNode& p : panels)
        if (!p.args.empty() && p.args[0].text == base && &p != &panel)
            from = &p;
    if (!from)
        throw ovxSkinError(like->where() + ": no panel " + base);
    if (from->find("like"))
        throw ovxSkinError(like->where() + ": panel " + base + " is itself described like another");
    std::set<std::string> dropped;
    for (const ovxSkinNode& c : panel.children)
        if (c.key == "without")
            for (const ovxSkinValue& v : c.args)
                dropped.insert(v.text);
    std::set<std::string> own;
    for (const ovxSkinNode& c : panel.children)
        if (ovxIsPanelProperty(c.key))
            own.insert(c.key);

    ovxSkinNode out = panel;
    out.children.clear();
    std::set<std::string> found;
    for (const ovxSkinNode& c : from->children)
    {
        if (ovxIsPanelProperty(c.key) ? own.count(c.key) != 0 : dropped.count(withoutKey(c)) != 0)
        {
            if (!ovxIsPanelProperty(c.key))
                found.insert(withoutKey(c));
            continue;
        }
        out.children.push_back(c);
    }
    for (const std::string& d : dropped)
        if (!found.count(d))
            throw ovxSkinError(like->where() + ": panel " + base + " has nothing called " + d);
    for (const ovxSkinNode& c : panel.children)
        if (c.key != "like" && c.key != "without")
            out.children.push_back(c);
    return out;
}
}   // namespace

ovxSkinCompiler::ovxSkinCompiler(const std::string& outDir) : m_outDir(outDir) {}

void ovxSkinCompiler::addDescription(const ovxSkinNode& root)
{
    m_roots.push_back(root);
}

std::string ovxSkinCompiler::output(const std::string& fileName)
{
    if (!m_writtenSet.insert(fileName).second)
        throw ovxSkinError("the skin would write " + fileName + " twice");
    m_written.push_back(fileName);
    return m_outDir + "/" + fileName;
}

void ovxSkinCompiler::registerFamily(const ovxSkinFamily& family, const ovxSkinNode& at)
{
    const std::string key = family.kind + " " + std::to_string(family.type);
    if (m_families.count(key))
        throw ovxSkinError(at.where() + ": " + key + " is described twice");
    m_families[key] = family;
}

const ovxSkinFamily* ovxSkinCompiler::family(const std::string& kind, int type) const
{
    const auto it = m_families.find(kind + " " + std::to_string(type));
    return it == m_families.end() ? nullptr : &it->second;
}

void ovxSkinCompiler::compile(const std::string& xrcName)
{
    std::filesystem::create_directories(m_outDir);

    // Palettes and templates first, so that every statement can use them wherever they stand.
    std::map<std::string, const ovxSkinNode*> templates;
    for (const ovxSkinNode& root : m_roots)
        for (const ovxSkinNode& n : root.children)
        {
            if (n.key == "palette")
            {
                if (!n.args.empty())
                    throw ovxSkinError(n.where() + ": palette takes no arguments");
                m_palette.add(n);
            }
            else if (n.key == "template")
            {
                const std::string name = nameArgument(n);
                if (!templates.emplace(name, &n).second)
                    throw ovxSkinError(n.where() + ": template " + name + " is described twice");
            }
        }

    // "use NAME" lays a template's properties under the statement's own; the controls inside a
    // panel take templates the same way.
    std::function<ovxSkinNode(const ovxSkinNode&)> expand = [&](const ovxSkinNode& n) {
        ovxSkinNode m = n;
        std::vector<ovxSkinNode> own;
        std::vector<ovxSkinNode> inherited;
        for (const ovxSkinNode& c : n.children)
        {
            if (c.key != "use")
            {
                own.push_back(n.key == "panel" ? expand(c) : c);
                continue;
            }
            const std::string name = nameArgument(c);
            const auto it = templates.find(name);
            if (it == templates.end())
                throw ovxSkinError(c.where() + ": no template " + name);
            for (const ovxSkinNode& t : it->second->children)
                inherited.push_back(t);
        }
        m.children.clear();
        for (const ovxSkinNode& t : inherited)
        {
            bool overridden = false;
            for (const ovxSkinNode& o : own)
                overridden = overridden || o.key == t.key;
            for (const ovxSkinNode& o : m.children)
                overridden = overridden || o.key == t.key;
            if (!overridden)
                m.children.push_back(t);
        }
        for (const ovxSkinNode& o : own)
            m.children.push_back(o);
        return m;
    };
    std::vector<ovxSkinNode> merged;
    std::vector<ovxSkinNode> panels;
    for (const ovxSkinNode& root : m_roots)
        for (const ovxSkinNode& n : root.children)
        {
            if (n.key == "palette" || n.key == "template")
                continue;
            (n.key == "panel" ? panels : merged).push_back(expand(n));
        }

    // "like NAME" starts a panel from another panel's description; "without" leaves out its
    // controls (by XRC name) and its texts and groups (by their caption).
    std::vector<ovxSkinNode> resolved;
    for (const ovxSkinNode& n : panels)
        resolved.push_back(resolveLikePanel(n, panels));

    // Panels last: they place controls of the families described anywhere.
    for (const ovxSkinNode& n : merged)
        compileStatement(n);
    for (const ovxSkinNode& n : resolved)
        compileStatement(n);

    if (!xrcName.empty())
        writeXrc(xrcName);
}

void ovxSkinCompiler::compileStatement(const ovxSkinNode& n)
{
    ovxSkinProps p(n, m_palette);
    const std::string& k = n.key;
    if (k == "knob")
        ovxRenderKnob(*this, p, typeArgument(n, 0, 99999));
    else if (k == "filmstrip")
        ovxRenderFilmStrip(*this, p, typeArgument(n, 0, 99999));
    else if (k == "decoration")
    {
        const std::string family = nameArgument(n);
        if (family.empty() || family.back() != 'x')
            throw ovxSkinError(n.where() + ": a decoration family name ends in 'x' (2x, 14x)");
        ovxRenderDecoration(*this, p, family);
    }
    else if (k == "button")
        ovxRenderButton(*this, p, typeArgument(n, 0, 99999));
    else if (k == "perspective")
        ovxRenderPerspective(*this, p, typeArgument(n, 0, 99999));
    else if (k == "shape")
        ovxRenderShape(*this, p, typeArgument(n, 0, 99999));
    else if (k == "slider")
        ovxRenderSlider(*this, p, typeArgument(n, 0, 99999));
    else if (k == "progress")
        ovxRenderProgress(*this, p, typeArgument(n, 0, 99999));
    else if (k == "needle")
        ovxRenderNeedle(*this, p, typeArgument(n, 0, 99999));
    else if (k == "textdisplay")
        ovxRenderTextDisplay(*this, p, typeArgument(n, 0, 99999));
    else if (k == "graph")
        ovxRenderGraph(*this, p, typeArgument(n, 0, 99999));
    else if (k == "dropdown")
        ovxRenderDropDown(*this, p, typeArgument(n, 0, 99999));
    else if (k == "splash")
        ovxRenderSplash(*this, p, nameArgument(n));
    else if (k == "image")
        ovxRenderImage(*this, p, nameArgument(n));
    else if (k == "tweakpart")
        ovxRenderTweakPart(*this, p, nameArgument(n));
    else if (k == "circuitboard")
        ovxRenderCircuitBoard(*this, p, nameArgument(n));
    else if (k == "tubeschematic")
        ovxRenderTubeSchematic(*this, p, nameArgument(n));
    else if (k == "panel")
    {
        std::string name = nameArgument(n);
        const std::string object = ovxRenderPanel(*this, p, name);
        if (!object.empty())
            m_xrcObjects.push_back(object);
    }
    else if (k == "menu")
        m_xrcObjects.push_back(ovxRenderMenu(*this, p, nameArgument(n)));
    else if (k == "module")
        ovxRenderModule(*this, p, nameArgument(n));
    else
        throw ovxSkinError(n.where() + ": unknown statement '" + k + "'");
    p.finish();
}

void ovxSkinCompiler::writeXrc(const std::string& xrcName)
{
    const std::string path = output(xrcName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<!-- Written by the skin compiler from the skin descriptions; do not edit. -->\n";
    out << "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n";
    for (const std::string& o : m_xrcObjects)
        out << o;
    out << "</resource>\n";
    out.flush();
    if (!out)
        throw ovxSkinError("cannot write " + path);
}
