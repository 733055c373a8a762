import type { VandelBridge } from '../src/bridge';

interface Pending {
  name: string;
  args: object | undefined;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

// A stand-in for the shell's injected bridge: every command waits until the test answers it.
export class FakeBridge implements VandelBridge {
  calls: { name: string; args: object | undefined }[] = [];
  pending: Pending[] = [];
  handlers = new Map<string, (payload: unknown) => void>();
  unlistened = 0;
  opened: string[] = [];
  minimized = 0;
  closed = 0;
  openLinkRefuses = true;

  invoke(name: string, args?: object): Promise<unknown> {
    this.calls.push({ name, args });
    return new Promise((resolve, reject) => this.pending.push({ name, args, resolve, reject }));
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    this.handlers.set(event, handler);
    return Promise.resolve(() => {
      this.handlers.delete(event);
      this.unlistened++;
    });
  }

  window = {
    minimize: async () => {
      this.minimized++;
    },
    close: async () => {
      this.closed++;
    },
  };

  openLink(url: string): Promise<void> {
    this.opened.push(url);
    return this.openLinkRefuses ? Promise.reject('not allowed') : Promise.resolve();
  }

  emit(event: string, payload: unknown): void {
    this.handlers.get(event)?.(payload);
  }

  // Answers the oldest unanswered call of this command.
  async answer(name: string, outcome: { ok: unknown } | { error: unknown }): Promise<void> {
    const i = this.pending.findIndex((p) => p.name === name);
    if (i < 0) throw new Error(`no pending ${name}; calls: ${this.calls.map((c) => c.name).join(',')}`);
    const [p] = this.pending.splice(i, 1);
    if ('ok' in outcome) p.resolve(outcome.ok);
    else p.reject(outcome.error);
    await settle();
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }
}

export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}
