// The page's only way out: the window shell injects `window.vandel` before the page runs.

export interface VandelBridge {
  invoke(name: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  window: { minimize(): Promise<void>; close(): Promise<void> };
  openLink(url: string): Promise<void>;
}

declare global {
  interface Window {
    vandel?: VandelBridge;
  }
}

function bridge(): VandelBridge {
  const b = window.vandel;
  if (!b) throw 'bridge unavailable';
  return b;
}

// Commands fail with one string; a shell may still wrap it in an Error on the way.
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// Calls the bridge inside a promise so a synchronous throw becomes a rejection.
function call<T>(fn: (b: VandelBridge) => Promise<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    try {
      fn(bridge()).then(resolve, (reason) => reject(errorText(reason)));
    } catch (reason) {
      reject(errorText(reason));
    }
  });
}

export function invoke<T>(name: string, args?: object): Promise<T> {
  return call((b) => (args === undefined ? b.invoke(name) : b.invoke(name, args)) as Promise<T>);
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return call((b) => b.listen(event, handler));
}

export function minimizeWindow(): Promise<void> {
  return call((b) => b.window.minimize());
}

export function closeWindow(): Promise<void> {
  return call((b) => b.window.close());
}

export function openLink(url: string): Promise<void> {
  return call((b) => b.openLink(url));
}
