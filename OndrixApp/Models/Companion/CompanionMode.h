#pragma once
// What the companion shows: a tool or step running (with its label), nothing, waiting for the
// model, listening, pointing, done or failed. Two `working` modes are equal when their labels
// are; the other kinds carry no label. Plain value.

#include <QString>

namespace ondrix {

struct CompanionMode
{
    enum class Kind { working, idle, thinking, listening, pointing, done, error };

    Kind kind = Kind::idle;
    QString label; // `working` only

    static CompanionMode working(QString label) { return {Kind::working, std::move(label)}; }
    static CompanionMode idle() { return {Kind::idle, {}}; }
    static CompanionMode thinking() { return {Kind::thinking, {}}; }
    static CompanionMode listening() { return {Kind::listening, {}}; }
    static CompanionMode pointing() { return {Kind::pointing, {}}; }
    static CompanionMode done() { return {Kind::done, {}}; }
    static CompanionMode error() { return {Kind::error, {}}; }

    friend bool operator==(const CompanionMode &a, const CompanionMode &b)
    {
        return a.kind == b.kind && (a.kind != Kind::working || a.label == b.label);
    }
};

} // namespace ondrix
