// Turtle text for the bundle: manifest, plugin description and presets.
#include "lv2/ttl_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>

#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "state/presets.h"

namespace tessaphon::lv2 {

namespace {

constexpr std::string_view kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix kx: <http://kxstudio.sf.net/ns/lv2ext/external-ui#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Bytes of room an atom port asks for: a patch message with the longest text fits many times.
constexpr int kAtomBufferBytes = 16384;

std::string iri(std::string_view uri) { return "<" + std::string(uri) + ">"; }

// A Turtle string literal.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') { out += "\\n"; continue; }
        out += c;
    }
    return out + "\"";
}

// Shortest decimal that reads back as the same float (ports are 32-bit).
std::string float_text(float v) {
    char buf[48];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    std::string s = buf;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // a decimal, not an integer literal
    return s;
}

// State numbers are exact decimal text, as the plugin saves them (a Turtle double would be
// read back through a parser that does not round decimals correctly).
std::string double_literal(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return quoted(buf);
}

std::string value_literal(const PVal& v) {
    return is_num(v) ? double_literal(std::get<double>(v)) : quoted(std::get<std::string>(v));
}

struct Word {
    std::string_view abbr, full;
};
constexpr Word kWords[] = {
    {"flt", "Filter"}, {"lvl", "Level"}, {"amt", "Amount"}, {"atk", "Attack"}, {"dec", "Decay"},
    {"sus", "Sustain"}, {"rel", "Release"}, {"res", "Resonance"}, {"det", "Detune"}, {"uni", "Unison"},
    {"fb", "Feedback"}, {"dly", "Delay"}, {"cho", "Chorus"}, {"verb", "Reverb"}, {"lfo", "LFO"},
    {"am", "AM"}, {"fm", "FM"}, {"bpm", "Tempo"}, {"trk", "Tracking"}, {"oct", "Octaves"},
    {"div", "Division"}, {"seq", "Sequencer"}, {"arp", "Arp"}, {"char", "Character"}, {"hz", "Hz"},
    {"v", "Voice"}, {"algo", "Algorithm"}, {"len", "Length"}, {"pat", "Pattern"}, {"mic", "Mic"},
};

std::string spelled(std::string_view word) {
    std::string lower;
    for (const char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Word& w : kWords)
        if (w.abbr == lower) return std::string(w.full);
    std::string out(word);
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

bool logarithmic(const CatalogueRow& row) {
    return row.accept == Accept::range && row.lo > 0.0 && row.hi / row.lo >= 100.0;
}

void write_param_port(std::string& out, Key k) {
    const CatalogueRow& row = catalogue_row(k);
    const PortRange r = port_range(k);
    out += "\t\t[\n\t\t\ta lv2:InputPort , lv2:ControlPort ;\n";
    out += "\t\t\tlv2:index " + std::to_string(*port_of(k)) + " ;\n";
    out += "\t\t\tlv2:symbol " + quoted(row.name) + " ;\n";
    out += "\t\t\tlv2:name " + quoted(port_name(row.name)) + " ;\n";
    out += "\t\t\tlv2:default " + float_text(r.def) + " ;\n";
    out += "\t\t\tlv2:minimum " + float_text(r.min) + " ;\n";
    out += "\t\t\tlv2:maximum " + float_text(r.max) + " ;\n";
    if (r.enumeration) out += "\t\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";
    if (logarithmic(row)) out += "\t\t\tlv2:portProperty pprops:logarithmic ;\n";
    if (row.accept == Accept::str_choice) {
        for (std::size_t i = 0; i < row.str_choices.size(); ++i)
            out += "\t\t\tlv2:scalePoint [ rdfs:label " + quoted(row.str_choices[i]) + " ; rdf:value " +
                   float_text(static_cast<float>(i)) + " ] ;\n";
    } else if (row.accept == Accept::num_choice) {
        for (const double c : row.num_choices)
            out += "\t\t\tlv2:scalePoint [ rdfs:label " + quoted(float_text(static_cast<float>(c))) + " ; rdf:value " +
                   float_text(static_cast<float>(c)) + " ] ;\n";
    }
    if (const std::string_view u = lv2_unit(row.unit); !u.empty()) {
        out += "\t\t\tunits:unit " + std::string(u) + " ;\n";
    } else if (!row.unit.empty() && row.accept != Accept::str_choice) {
        out += "\t\t\tunits:unit [ rdfs:label " + quoted(row.unit) + " ; units:render " + quoted("%f " + std::string(row.unit)) +
               " ] ;\n";
    }
    out += "\t\t]";
}

}  // namespace

std::string port_name(std::string_view key) {
    std::string out;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end <= start) return;
        if (!out.empty()) out += ' ';
        out += spelled(key.substr(start, end - start));
        start = end;
    };
    for (std::size_t i = 1; i < key.size(); ++i) {
        const bool upper = std::isupper(static_cast<unsigned char>(key[i])) != 0;
        const bool digit = std::isdigit(static_cast<unsigned char>(key[i])) != 0;
        const bool prev_digit = std::isdigit(static_cast<unsigned char>(key[i - 1])) != 0;
        if (upper || (digit && !prev_digit)) flush(i);
    }
    flush(key.size());
    return out;
}

std::string_view lv2_unit(std::string_view unit) {
    if (unit == "s") return "units:s";
    if (unit == "Hz") return "units:hz";
    if (unit == "cents") return "units:cent";
    if (unit == "dB") return "units:db";
    if (unit == "BPM") return "units:bpm";
    if (unit == "bars") return "units:bar";
    if (!unit.empty() && unit.front() == '%') return "units:pc";
    return {};
}

std::string preset_uri(std::string_view name) {
    std::string slug;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return std::string(kPresetPrefix) + slug;
}

std::string manifest_ttl() {
    std::string out(kPrefixes);
    out += iri(kPluginUri) + "\n\ta lv2:Plugin , lv2:InstrumentPlugin ;\n\tlv2:binary <" + std::string(kBinary) +
           "> ;\n\trdfs:seeAlso <tessaphon.ttl> .\n\n";
    // The window opens as an external UI: a module that starts the program beside the bundle.
    out += iri(kUiUri) + "\n\ta kx:Widget ;\n\tui:binary <" + std::string(kUiBinary) +
           "> ;\n\trdfs:seeAlso <tessaphon.ttl> .\n\n";
    for (const Preset& p : PRESETS)
        out += iri(preset_uri(p.name)) + "\n\ta pset:Preset ;\n\tlv2:appliesTo " + iri(kPluginUri) + " ;\n\trdfs:label " +
               quoted(p.name) + " ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    return out;
}

std::string plugin_ttl() {
    std::string out(kPrefixes);
    for (const Key k : {Key::algoGraph, Key::seqPat}) {
        out += iri(param_uri(k)) + "\n\ta lv2:Parameter ;\n\trdfs:label " +
               quoted(k == Key::algoGraph ? "Routing graph" : "Step pattern") + " ;\n\trdfs:range atom:String .\n\n";
    }
    out += iri(kUiUri) + "\n\ta kx:Widget ;\n\tlv2:requiredFeature urid:map ;\n\tlv2:optionalFeature kx:Host ;\n"
           "\tlv2:extensionData ui:idleInterface , ui:showInterface ;\n"
           "\tui:portNotification [\n\t\tui:plugin " + iri(kPluginUri) + " ;\n\t\tlv2:symbol \"notify\" ;\n"
           "\t\tui:notifyType atom:Blank\n\t] .\n\n";
    out += iri(kPluginUri) + "\n\ta lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;\n";
    out += "\tdoap:name \"Tessaphon\" ;\n";
    out += "\tdoap:license <http://usefulinc.com/doap/licenses/gpl> ;\n";
    out += "\tdoap:maintainer [ foaf:name \"The Tessaphon developers\" ] ;\n";
    out += "\trdfs:comment \"FM and AM synthesizer: six operators on an editable routing graph, AM up to ring "
           "modulation, filters, LFOs, arpeggiator, step sequencer and effects.\" ;\n";
    out += "\tlv2:minorVersion 1 ;\n\tlv2:microVersion 0 ;\n";
    out += "\tui:ui " + iri(kUiUri) + " ;\n";
    out += "\tlv2:requiredFeature urid:map ;\n";
    out += "\tlv2:optionalFeature lv2:hardRTCapable , work:schedule ;\n";
    out += "\tlv2:extensionData state:interface , work:interface ;\n";
    out += "\tpatch:writable " + iri(param_uri(Key::algoGraph)) + " , " + iri(param_uri(Key::seqPat)) + " ;\n";
    out += "\tlv2:port\n";
    out += "\t\t[\n\t\t\ta lv2:InputPort , atom:AtomPort ;\n\t\t\tatom:bufferType atom:Sequence ;\n"
           "\t\t\tatom:supports midi:MidiEvent , time:Position , patch:Message ;\n\t\t\tlv2:designation lv2:control ;\n"
           "\t\t\trsz:minimumSize " + std::to_string(kAtomBufferBytes) + " ;\n"
           "\t\t\tlv2:index 0 ;\n\t\t\tlv2:symbol \"control\" ;\n\t\t\tlv2:name \"Control\" ;\n\t\t] , [\n"
           "\t\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\t\tatom:bufferType atom:Sequence ;\n"
           "\t\t\tatom:supports patch:Message ;\n\t\t\tlv2:designation lv2:control ;\n"
           "\t\t\trsz:minimumSize " + std::to_string(kAtomBufferBytes) + " ;\n"
           "\t\t\tlv2:index 1 ;\n\t\t\tlv2:symbol \"notify\" ;\n\t\t\tlv2:name \"Notify\" ;\n\t\t] , [\n"
           "\t\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\t\tlv2:index 2 ;\n\t\t\tlv2:symbol \"out_l\" ;\n"
           "\t\t\tlv2:name \"Left\" ;\n\t\t] , [\n"
           "\t\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\t\tlv2:index 3 ;\n\t\t\tlv2:symbol \"out_r\" ;\n"
           "\t\t\tlv2:name \"Right\" ;\n\t\t]";
    for (const SwitchPort& s : kSwitchPorts) {
        out += " , [\n\t\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\t\tlv2:index " + std::to_string(s.index) + " ;\n";
        out += "\t\t\tlv2:symbol " + quoted(s.symbol) + " ;\n\t\t\tlv2:name " + quoted(s.name) + " ;\n";
        out += "\t\t\tlv2:default 0.0 ;\n\t\t\tlv2:minimum 0.0 ;\n\t\t\tlv2:maximum 1.0 ;\n\t\t\tlv2:portProperty lv2:toggled ;\n\t\t]";
    }
    for (const Key k : port_keys()) {
        out += " , \n";
        write_param_port(out, k);
    }
    out += " .\n";
    return out;
}

std::string presets_ttl() {
    std::string out(kPrefixes);
    for (const Preset& preset : PRESETS) {
        // What the preset leaves in a default patch; the performance settings it does not name
        // stay as the user has them, so neither their ports nor their properties are listed.
        P result = P::init();
        apply_preset(result, preset);
        auto listed = [&](Key k) {
            if (std::find(KEEP_KEYS.begin(), KEEP_KEYS.end(), k) == KEEP_KEYS.end()) return true;
            for (const PresetEntry& e : preset.entries)
                if (e.key == k) return true;
            return false;
        };
        out += iri(preset_uri(preset.name)) + "\n\ta pset:Preset ;\n\tlv2:appliesTo " + iri(kPluginUri) + " ;\n";
        out += "\trdfs:label " + quoted(preset.name) + " ;\n\tpset:bank [ rdfs:label " + quoted(preset.group) + " ] ;\n";
        out += "\tlv2:port";
        bool first = true;
        for (const Key k : port_keys()) {
            if (!listed(k)) continue;
            const std::optional<PVal> v = result.get(k);
            const std::optional<float> pv = is_num(*v) ? port_value(k, std::get<double>(*v)) : port_value(k, std::get<std::string>(*v));
            out += first ? "\n" : " ,\n";
            first = false;
            out += "\t\t[ lv2:symbol " + quoted(key_name(k)) + " ; pset:value " + float_text(*pv) + " ]";
        }
        out += " ;\n\tstate:state [";
        first = true;
        for (const P::Entry e : result) {
            if (!listed(e.key)) continue;
            out += first ? "\n" : " ;\n";
            first = false;
            out += "\t\t" + iri(param_uri(e.key)) + " " + value_literal(e.value());
        }
        out += "\n\t] .\n\n";
    }
    return out;
}

}  // namespace tessaphon::lv2
