// Injected before the page's script: stands in for the window shell's bridge.
(() => {
  const calls = [];
  const pending = [];
  const handlers = {};
  window.__fake = {
    calls,
    answer(name, outcome) {
      const i = pending.findIndex((p) => p.name === name);
      if (i < 0) throw new Error('no pending ' + name);
      const [p] = pending.splice(i, 1);
      if ('ok' in outcome) p.resolve(outcome.ok);
      else p.reject(outcome.error);
    },
    emit(event, payload) {
      if (handlers[event]) handlers[event](payload);
    },
  };
  window.vandel = {
    invoke(name, args) {
      calls.push({ name, args });
      return new Promise((resolve, reject) => pending.push({ name, resolve, reject }));
    },
    listen(event, handler) {
      handlers[event] = handler;
      return Promise.resolve(() => delete handlers[event]);
    },
    window: {
      minimize: async () => void calls.push({ name: 'minimize' }),
      close: async () => void calls.push({ name: 'close' }),
    },
    openLink(url) {
      calls.push({ name: 'openLink', args: url });
      return Promise.reject('url not allowed');
    },
  };
})();
