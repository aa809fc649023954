/*
 * Hands each posted job to a one-shot idle source on the default main context. The record the
 * source owns shares the gate, so a source that fires after the dispatcher is gone still finds the
 * closed flag and skips its job.
 */
#include "shell/gtk/LoopDispatcher.h"

#include <glib.h>

namespace quillet::gtk {

namespace {

struct QueuedJob {
  std::shared_ptr<void> gate;
  bool* open;
  std::function<void()> job;
};

gboolean runJob(gpointer data) {
  auto* queued = static_cast<QueuedJob*>(data);
  if (*queued->open) queued->job();
  return G_SOURCE_REMOVE;
}

void dropJob(gpointer data) { std::unique_ptr<QueuedJob> owned(static_cast<QueuedJob*>(data)); }

}  // namespace

LoopDispatcher::LoopDispatcher() : gate_(std::make_shared<Gate>()) {}

LoopDispatcher::~LoopDispatcher() { close(); }

void LoopDispatcher::post(std::function<void()> job) {
  auto queued = std::make_unique<QueuedJob>(QueuedJob{gate_, &gate_->open, std::move(job)});
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where steady event traffic could starve the jobs.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runJob, queued.release(), dropJob);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void LoopDispatcher::close() { gate_->open = false; }

}  // namespace quillet::gtk
